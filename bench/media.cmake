# The whole conversion needs the video conversion in the pipeline library.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/convert/VideoConversion.cpp)
  quillon_add_bench(media_convert_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_convert_bench.cpp
    LIBS quillon_convert PkgConfig::FFMPEG JPEG::JPEG)
endif()
