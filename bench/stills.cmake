quillon_add_bench(stills_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stills_bench.cpp
  LIBS quillon_convert PkgConfig::PICTURE_LIBS)
