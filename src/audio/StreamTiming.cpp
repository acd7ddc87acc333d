#include "audio/StreamTiming.h"

#include <algorithm>
#include <array>

#include "audio/AdpcmEncoder.h"

namespace quillon {
namespace {

/// The four SWF rates in half-hertz, so that 5512.5 Hz is a whole number.
constexpr std::array<uint64_t, 4> kHalfHz = {11025, 22050, 44100, 88200};

}  // namespace

uint64_t streamFrameStart(int rateCode, unsigned frameRate, uint64_t frame) {
  if (frameRate == 0) return 0;
  // Products stay far below 2^64 for any frame count a SWF header can hold.
  return frame * kHalfHz[static_cast<size_t>(rateCode & 3)] / (2 * uint64_t{frameRate});
}

std::vector<std::vector<uint8_t>> encodeStreamBlocks(int rateCode, bool isStereo, const int16_t* samples,
                                                     size_t sampleFrames, int codeBits, unsigned frameRate) {
  std::vector<std::vector<uint8_t>> blocks;
  if (!samples || frameRate == 0) return blocks;
  const size_t channels = isStereo ? 2 : 1;
  const int flags = (rateCode & 3) * 4 + 2 + (isStereo ? 1 : 0);
  for (uint64_t frame = 0;; ++frame) {
    const uint64_t begin = streamFrameStart(rateCode, frameRate, frame);
    if (begin >= sampleFrames) break;
    const uint64_t end = std::min<uint64_t>(streamFrameStart(rateCode, frameRate, frame + 1), sampleFrames);
    AdpcmEncoder encoder(flags, codeBits);
    std::vector<uint8_t>& block = blocks.emplace_back();
    encoder.encode(samples + begin * channels, static_cast<size_t>(end - begin), block);
    encoder.finish(block);
  }
  return blocks;
}

}  // namespace quillon
