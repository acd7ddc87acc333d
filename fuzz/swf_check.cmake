quillon_add_fuzzer(swf_check_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/swf_check_fuzzer.cpp
  LIBS quillon_swf
  SEEDS ${CMAKE_SOURCE_DIR}/tests/data/player)
