# The player's parsing half uses no Qt, so the fuzzer compiles it directly instead of linking
# quillon_player (fuzz builds leave the Qt programs out); the video decoder is the platform's.
set(player_src ${CMAKE_SOURCE_DIR}/src/player)
quillon_add_fuzzer(player_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_fuzzer.cpp ${player_src}/SwfBitReader.cpp ${player_src}/SwfParser.cpp
          ${player_src}/SwfRecordParser.cpp ${player_src}/SwfControlParser.cpp ${player_src}/SwfShapeParser.cpp
          ${player_src}/SwfBitmapParser.cpp ${player_src}/SwfFontParser.cpp ${player_src}/SwfTextParser.cpp
          ${player_src}/SwfSoundParser.cpp ${player_src}/SwfVideoParser.cpp ${player_src}/SwfSoundDecoder.cpp ${player_src}/SwfTimeline.cpp
  LIBS quillon_platform
  SEEDS ${CMAKE_SOURCE_DIR}/tests/data/player)
target_include_directories(player_fuzzer PRIVATE ${CMAKE_SOURCE_DIR}/src)
