quillon_add_fuzzer(wave_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wave_fuzzer.cpp
  LIBS quillon_convert
  SEEDS ${CMAKE_SOURCE_DIR}/tests/data/wave ${CMAKE_SOURCE_DIR}/tests/data/wave/malformed)
