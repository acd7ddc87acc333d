// Feeds arbitrary bytes to one picture reader through the path ImageFile::load takes; the
// reader is chosen by the file ending QUILLON_FUZZ_EXTENSION names. Readers that parse bytes in
// memory get them directly; the others read them back from a file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "image/ImageFile.h"

namespace {

const std::string& inputPath() {
  static const std::string path =
      "/tmp/quillon_fuzz_" + std::to_string(::getpid()) + "." QUILLON_FUZZ_EXTENSION;
  return path;
}

bool takesBytes() {
  static const bool bytes = [] {
    const std::string ext = QUILLON_FUZZ_EXTENSION;
    return ext == "gif" || ext == "bmp";
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!takesBytes()) {
    std::FILE* f = std::fopen(inputPath().c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written) return 0;
  }
  for (bool wantAlpha : {false, true}) {
    quillon::ImageFile image(inputPath());
    const bool loaded =
        takesBytes() ? image.loadBytes(std::span<const uint8_t>(data, size), wantAlpha) : image.load(wantAlpha);
    if (loaded && !image.getDib()) __builtin_trap();
  }
  return 0;
}
