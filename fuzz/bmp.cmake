quillon_add_fuzzer(bmp_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_fuzzer.cpp
  LIBS quillon_image
  SEEDS ${CMAKE_SOURCE_DIR}/tests/data/bmp ${CMAKE_SOURCE_DIR}/tests/data/malformed-images)
