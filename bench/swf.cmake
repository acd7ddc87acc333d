quillon_add_bench(swf_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/swf_write.cpp
  LIBS quillon_movie)
