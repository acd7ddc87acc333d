quillon_add_fuzzer(animation_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/animation_fuzzer.cpp
  LIBS quillon_image
  SEEDS ${CMAKE_SOURCE_DIR}/tests/data/animations ${CMAKE_SOURCE_DIR}/tests/data/gif)
