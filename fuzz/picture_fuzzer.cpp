// Feeds arbitrary bytes to one picture reader through the path ImageFile::load takes; the
// reader is chosen by the file ending QUILLON_FUZZ_EXTENSION names.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/ImageFile.h"

namespace {

const std::string& inputPath() {
  static const std::string path =
      "/tmp/quillon_fuzz_" + std::to_string(::getpid()) + "." QUILLON_FUZZ_EXTENSION;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(inputPath().c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written) return 0;
  for (bool wantAlpha : {false, true}) {
    quillon::ImageFile image(inputPath());
    if (image.load(wantAlpha) && !image.getDib()) __builtin_trap();
  }
  return 0;
}
