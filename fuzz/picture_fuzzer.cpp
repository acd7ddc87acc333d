// Feeds arbitrary bytes to the picture readers through the path ImageFile::loadBytes takes; the
// reader is chosen by the bytes, or by the file ending QUILLON_FUZZ_EXTENSION names when they
// show no kind.
#include <cstdint>
#include <span>

#include "image/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool wantAlpha : {false, true}) {
    // Only the name's ending counts: no file of that name is read.
    quillon::ImageFile image("fuzz." QUILLON_FUZZ_EXTENSION);
    if (image.loadBytes(std::span<const uint8_t>(data, size), wantAlpha) && !image.getDib()) __builtin_trap();
  }
  return 0;
}
