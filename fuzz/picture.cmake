# One target per picture reader, all from one driver.
# Readers are chosen by the bytes, so each target reaches every reader; its seeds and the ending
# its files are named by steer it to its own.
foreach(format bmp gif jpeg png webp tiff heic)
  set(seeds ${CMAKE_SOURCE_DIR}/tests/data/${format})
  if(format MATCHES "webp|tiff|heic")
    set(seeds ${CMAKE_SOURCE_DIR}/tests/data/stills)
  endif()
  quillon_add_fuzzer(${format}_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/picture_fuzzer.cpp
    LIBS quillon_image
    SEEDS ${seeds} ${CMAKE_SOURCE_DIR}/tests/data/malformed-images)
  target_compile_definitions(${format}_fuzzer PRIVATE QUILLON_FUZZ_EXTENSION="${format}")
endforeach()
