# Runs the program itself, so it is built first.
add_executable(pipeline_bench ${CMAKE_CURRENT_LIST_DIR}/pipeline_bench.cpp)
target_link_libraries(pipeline_bench PRIVATE quillon_warnings)
add_dependencies(pipeline_bench quillon-convert)
target_compile_definitions(pipeline_bench PRIVATE QUILLON_CONVERT_PATH="$<TARGET_FILE:quillon-convert>")
