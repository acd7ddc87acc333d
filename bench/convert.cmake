quillon_add_bench(convert_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_bench.cpp
  LIBS quillon_convert quillon_test_support)
