# The Motion JPEG tables reader on its own: the AVI fuzzer reaches it only through whole clips.
quillon_add_fuzzer(jpeg_tables_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpeg_tables_fuzzer.cpp
  LIBS quillon_platform
  SEEDS ${CMAKE_SOURCE_DIR}/tests/data/jpeg)
