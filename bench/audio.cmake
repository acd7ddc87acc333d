quillon_add_bench(audio_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_bench.cpp
  LIBS quillon_convert)
