quillon_add_bench(quicktime_source_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quicktime_source_bench.cpp
  LIBS quillon_sources PkgConfig::FFMPEG)
# The whole conversion, once the video conversion is part of the pipeline.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/convert/VideoConversion.cpp)
  quillon_add_bench(quicktime_convert_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/quicktime_convert_bench.cpp
    LIBS quillon_convert JPEG::JPEG PkgConfig::FFMPEG)
endif()
