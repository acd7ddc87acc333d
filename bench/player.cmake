if(TARGET quillon_player)
  quillon_add_bench(player_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp LIBS quillon_player)
endif()
