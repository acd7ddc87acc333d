quillon_add_bench(convert_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_bench.cpp
  LIBS quillon_convert quillon_test_support)
# Not timed by Google Benchmark: a table of sizes and PSNR for the frame encoder's choices.
add_executable(jpeg_options_report ${CMAKE_CURRENT_LIST_DIR}/jpeg_options_report.cpp)
target_link_libraries(jpeg_options_report PRIVATE quillon_convert quillon_test_support quillon_warnings)
# Not timed either: how far today's BGR detour moves the planes from the decoder's own.
add_executable(yuv_direct_report ${CMAKE_CURRENT_LIST_DIR}/yuv_direct_report.cpp)
target_link_libraries(yuv_direct_report PRIVATE quillon_convert quillon_platform PkgConfig::FFMPEG quillon_warnings)
