quillon_add_fuzzer(avi_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_fuzzer.cpp
  LIBS quillon_sources PkgConfig::FFMPEG
  SEEDS ${CMAKE_SOURCE_DIR}/tests/data/avi)
