quillon_add_fuzzer(quicktime_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/quicktime_fuzzer.cpp
  LIBS quillon_sources PkgConfig::FFMPEG SEEDS ${CMAKE_SOURCE_DIR}/tests/data/mov
  DICT ${CMAKE_CURRENT_LIST_DIR}/quicktime.dict)
quillon_add_fuzzer(quicktime_atoms_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/quicktime_atoms_fuzzer.cpp
  LIBS quillon_containers SEEDS ${CMAKE_SOURCE_DIR}/tests/data/mov ${CMAKE_SOURCE_DIR}/tests/data/mov/bad
  DICT ${CMAKE_CURRENT_LIST_DIR}/quicktime.dict)
