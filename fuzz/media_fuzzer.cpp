// Bad input for the source of the other containers: any bytes, read from memory through every
// demuxer libavformat probes, through open, a few frames on the output grid and the sound, must
// answer status codes and never crash, leak or read out of bounds.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sources/MediaSource.h"

#include "FfmpegAllocationCap.h"

namespace {

/// A huge picture is legitimate input, but rendering one per run would make the fuzzer measure
/// memory bandwidth instead of exploring the demuxers and decoders.
constexpr long long kMaxFuzzedPixels = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quillon::fuzz::capFfmpegAllocations();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillon::MediaSource source;
  if (source.openBytes(std::span<const uint8_t>(data, size)) != 0) return 0;
  int width = 0, height = 0;
  if (source.getFrameSize(width, height) != 0 || static_cast<long long>(width) * height > kMaxFuzzedPixels)
    return 0;
  double frames = 0;
  std::vector<int> pictures;
  (void)source.useOutputGrid(25, 0, frames, pictures);
  const int count = source.getFrameCount();
  // Forward, then once backwards, so that both the in-order decode and the seek are exercised.
  const int indexes[] = {0, 1, 3, count - 1, 1, pictures.empty() ? 0 : pictures.back()};
  for (int index : indexes) {
    quillon::VideoFrame frame;
    (void)source.getFrame(frame, index);
  }
  int samples = 0, channels = 0, bits = 0, rate = 0;
  if (source.getAudioFormat(samples, channels, bits, rate, 1) == 0 && samples > 0) {
    uint8_t pcm[4096];
    int bytes = 0, got = 0;
    (void)source.readAudio(samples / 2, samples, pcm, sizeof pcm, bytes, got, 1);
  }
  std::string text;
  (void)source.describeVideo(text);
  (void)source.describeAudio(text);
  return 0;
}
