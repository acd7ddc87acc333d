quillon_add_fuzzer(quicktime_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/quicktime_fuzzer.cpp
  LIBS quillon_sources SEEDS ${CMAKE_SOURCE_DIR}/tests/data/mov)
