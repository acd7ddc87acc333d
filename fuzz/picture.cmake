# One target per picture reader, all from one driver.
foreach(format bmp gif jpeg png)
  quillon_add_fuzzer(${format}_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/picture_fuzzer.cpp
    LIBS quillon_image
    SEEDS ${CMAKE_SOURCE_DIR}/tests/data/${format} ${CMAKE_SOURCE_DIR}/tests/data/malformed-images)
  target_compile_definitions(${format}_fuzzer PRIVATE QUILLON_FUZZ_EXTENSION="${format}")
endforeach()
