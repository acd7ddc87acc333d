quillon_add_bench(avi_source_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_source_bench.cpp
  LIBS quillon_sources quillon_platform PkgConfig::FFMPEG)
# The whole conversion needs the video conversion in the pipeline library.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/convert/VideoConversion.cpp)
  quillon_add_bench(avi_convert_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_convert_bench.cpp
    LIBS quillon_convert PkgConfig::FFMPEG JPEG::JPEG)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/src/convert/VideoConversion.cpp)
  quillon_add_bench(avi_options_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_options_bench.cpp
    LIBS quillon_convert PkgConfig::FFMPEG)
endif()
