quillon_add_fuzzer(gif_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gif_fuzzer.cpp
  LIBS quillon_image
  SEEDS ${CMAKE_SOURCE_DIR}/tests/data/gif ${CMAKE_SOURCE_DIR}/tests/data/malformed-images)
