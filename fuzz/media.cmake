quillon_add_fuzzer(media_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_fuzzer.cpp
  LIBS quillon_sources PkgConfig::FFMPEG SEEDS ${CMAKE_SOURCE_DIR}/tests/data/media ${CMAKE_SOURCE_DIR}/tests/data/malformed-media)
