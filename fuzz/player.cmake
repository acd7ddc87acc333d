# The player's parsing half uses no Qt, so fuzz builds, which leave the Qt programs out, still
# have it as a library of its own; the video decoder is the platform's.
quillon_add_fuzzer(player_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_fuzzer.cpp
  LIBS quillon_player_parse quillon_platform
  SEEDS ${CMAKE_SOURCE_DIR}/tests/data/player)
