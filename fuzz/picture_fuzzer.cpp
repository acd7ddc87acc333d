// Feeds arbitrary bytes to the picture readers through the path ImageFile::loadBytes takes; the
// reader is chosen by the bytes, or by the file ending QUILLON_FUZZ_EXTENSION names when they
// show no kind.
#include <cstdint>
#include <span>
#include <string>

#include "image/ImageFile.h"

namespace {

/// A few kilobytes can hold a legitimate picture of a hundred million pixels (an all-white fax
/// page, a constant deflate stream), which the readers decode within their budget; decoding one
/// under the sanitizers takes seconds, so runs of them would make the fuzzer measure memory
/// bandwidth and time out instead of exploring. Larger pictures are refused after their headers,
/// as the conversion refuses pictures beyond its budget.
constexpr long long kMaxFuzzedPixels = 1 << 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool wantAlpha : {false, true}) {
    // Only the name's ending counts: no file of that name is read.
    quillon::ImageFile image("fuzz." QUILLON_FUZZ_EXTENSION);
    image.checkSizeWith([](int width, int height) {
      return static_cast<long long>(width) * height > kMaxFuzzedPixels ? std::string("too large to fuzz")
                                                                       : std::string();
    });
    if (image.loadBytes(std::span<const uint8_t>(data, size), wantAlpha) && !image.getDib()) __builtin_trap();
  }
  return 0;
}
