quillon_add_bench(convert_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_bench.cpp
  LIBS quillon_convert quillon_test_support)
# Not timed by Google Benchmark: a table of sizes and PSNR for the frame encoder's choices.
add_executable(jpeg_options_report ${CMAKE_CURRENT_LIST_DIR}/jpeg_options_report.cpp)
target_link_libraries(jpeg_options_report PRIVATE quillon_convert quillon_test_support quillon_warnings)
