# The fitted-table coder against libjpeg's own optimised stream; the reference encoder and the
# decoder that counts warnings are the tests' own.
quillon_add_fuzzer(fitted_tables_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fitted_tables_fuzzer.cpp ${CMAKE_SOURCE_DIR}/tests/support/JpegEncode.cpp
          ${CMAKE_SOURCE_DIR}/tests/support/JpegDecode.cpp
  LIBS quillon_convert JPEG::JPEG
  SEEDS ${CMAKE_SOURCE_DIR}/tests/data/fitted)
target_include_directories(fitted_tables_fuzzer PRIVATE ${CMAKE_SOURCE_DIR}/tests)
