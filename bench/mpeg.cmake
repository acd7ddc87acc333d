# Our MPEG-1 decoder against libavcodec on one thread; libavcodec is linked here only.
quillon_add_bench(mpeg_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mpeg_decode_bench.cpp
  LIBS quillon_sources quillon_mpeg PkgConfig::FFMPEG)
