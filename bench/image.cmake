quillon_add_bench(image_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_bench.cpp
  LIBS quillon_image JPEG::JPEG PNG::PNG)
