quillon_add_fuzzer(mpeg_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mpeg_fuzzer.cpp
  LIBS quillon_sources quillon_mpeg
  SEEDS ${CMAKE_SOURCE_DIR}/tests/data/mpeg)
