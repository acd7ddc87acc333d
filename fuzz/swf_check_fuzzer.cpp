// Any bytes as a movie left on disk: the structure check must answer without reading past the
// file, looping or trusting a length it cannot see.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "swf/SwfFileCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen refuses an empty buffer
  std::FILE* file = ::fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  (void)quillon::examineSwfFile(file);
  std::fclose(file);
  return 0;
}
