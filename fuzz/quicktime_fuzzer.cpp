// Bad input for the QuickTime source: any bytes as a .mov, through open and a few frames, must
// answer status codes and never crash, leak or read out of bounds.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "sources/QuickTimeSource.h"

#include "FfmpegAllocationCap.h"

namespace {

/// A huge movie box is legitimate input, but rendering one per run would make the fuzzer measure
/// memory bandwidth instead of exploring the parser and decoders.
constexpr long long kMaxFuzzedPixels = 1 << 20;

/// The source opens movies by path, so every input goes through one scratch file per process,
/// removed when the fuzzer exits.
struct ScratchFile {
  const std::string path = "/tmp/quillon-quicktime-fuzz-" + std::to_string(::getpid()) + ".mov";
  ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& scratchPath() {
  static const ScratchFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quillon::fuzz::capFfmpegAllocations();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(scratchPath().c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) return 0;

  quillon::QuickTimeSource source;
  if (source.open(scratchPath().c_str()) != 0) return 0;
  std::string text;
  (void)source.describeVideo(text);
  (void)source.describeAudio(text);
  int a = 0, b = 0, c = 0, d = 0;
  (void)source.getAudioFormat(a, b, c, d, 1);
  int width = 0, height = 0;
  if (source.getFrameSize(width, height) != 0 || static_cast<long long>(width) * height > kMaxFuzzedPixels)
    return 0;
  const int frames = source.getFrameCount();
  // Forward, then once backwards, so that both the in-order decode and the seek are exercised.
  const int indexes[] = {0, 1, 2, 5, frames - 1, 1};
  for (int index : indexes) {
    quillon::VideoFrame frame;
    (void)source.getFrame(frame, index);
  }
  return 0;
}
