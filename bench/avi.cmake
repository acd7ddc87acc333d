quillon_add_bench(avi_source_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_source_bench.cpp
  LIBS quillon_sources quillon_platform PkgConfig::FFMPEG)
