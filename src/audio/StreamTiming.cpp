#include "audio/StreamTiming.h"

#include <algorithm>
#include <array>
#include <climits>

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

namespace {

constexpr uint64_t kPacket = adpcm::kFramesPerPacket;

/// How a block of `frames` frames sits in its bytes: the padding bits, and whether a reader that
/// counts by size finds exactly its frames.
struct Fit {
  int padding = 0;
  bool exact = false;
};

Fit fitOf(uint64_t frames, int channels, int codeBits) {
  // The code-size field, a header for every packet begun and a code for every other frame.
  const uint64_t packets = (frames + kPacket - 1) / kPacket;
  const auto perChannel = static_cast<uint64_t>(channels);
  const uint64_t bits = 2 + packets * adpcm::kPacketHeaderBits * perChannel +
                        (frames - packets) * static_cast<uint64_t>(codeBits) * perChannel;
  const uint64_t bytes = (bits + 7) / 8;
  return {static_cast<int>(bytes * 8 - bits), adpcm::framesInBytes(bytes, channels, codeBits) == frames};
}

/// Ranks a block's length, lower first: whether a size-counting reader misreads it, whether it
/// needs a larger code size, its padding bits, how far its end lies from its frame's.
struct Rank {
  int misread = 0, codeChange = 0, padding = 0;
  uint64_t offset = 0;
  auto operator<=>(const Rank&) const = default;
};

uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

/// Every block's end may move this far from its frame's end: the padding a block leaves repeats
/// with its length every 8 frames at most.
constexpr uint64_t kReach = 8;

}  // namespace

std::vector<StreamBlockPlan> planStreamBlocks(int rateCode, bool isStereo, uint64_t sampleFrames,
                                              int codeBits, unsigned frameRate) {
  std::vector<StreamBlockPlan> plan;
  if (frameRate == 0 || sampleFrames == 0) return plan;
  const int channels = isStereo ? 2 : 1;
  uint64_t count = 0;  // the frames whose share begins inside the sound
  while (streamFrameStart(rateCode, frameRate, count) < sampleFrames) ++count;

  const auto rank = [&](uint64_t begin, uint64_t end, int bits, uint64_t target) {
    const Fit fit = fitOf(end - begin, channels, bits);
    return Rank{fit.exact ? 0 : 1, bits != codeBits, fit.padding, distance(end, target)};
  };
  // The last block ends with the sound: only its code size is left to choose.
  const auto lastBlock = [&](uint64_t begin, int& bits) {
    Rank best = rank(begin, sampleFrames, codeBits, sampleFrames);
    bits = codeBits;
    for (int more = codeBits + 1; more <= AdpcmEncoder::kMaxCodeBits; ++more)
      if (const Rank r = rank(begin, sampleFrames, more, sampleFrames); r < best) best = r, bits = more;
    return best;
  };

  // Each other block ends near its frame's end, so that the rounding is carried from frame to
  // frame; the one before the last is chosen together with the last.
  uint64_t begin = 0;
  for (uint64_t i = 0; i + 1 < count; ++i) {
    const uint64_t target = streamFrameStart(rateCode, frameRate, i + 1);
    // Room for a sample in this block and in each one after it.
    const uint64_t lowest = std::max(begin + 1, target > kReach ? target - kReach : 0);
    const uint64_t highest = std::min(target + kReach, sampleFrames - (count - i - 1));
    const bool beforeLast = i + 2 == count;
    Rank best{INT_MAX};
    uint64_t bestEnd = target;
    for (uint64_t end = lowest; end <= highest; ++end) {
      Rank r = rank(begin, end, codeBits, target);
      if (beforeLast) {
        int bits = 0;
        const Rank last = lastBlock(end, bits);
        r = {r.misread + last.misread, last.codeChange, r.padding + last.padding, r.offset};
      }
      if (r < best) best = r, bestEnd = end;
    }
    plan.push_back({begin, bestEnd - begin, codeBits});
    begin = bestEnd;
  }
  int lastBits = codeBits;
  (void)lastBlock(begin, lastBits);
  plan.push_back({begin, sampleFrames - begin, lastBits});
  return plan;
}

std::vector<std::vector<uint8_t>> encodeStreamBlocks(int rateCode, bool isStereo, const int16_t* samples,
                                                     size_t sampleFrames, int codeBits, unsigned frameRate) {
  std::vector<std::vector<uint8_t>> blocks;
  if (!samples) return blocks;
  const size_t channels = isStereo ? 2 : 1;
  const int flags = (rateCode & 3) * 4 + 2 + (isStereo ? 1 : 0);
  for (const StreamBlockPlan& block :
       planStreamBlocks(rateCode, isStereo, sampleFrames, codeBits, frameRate)) {
    AdpcmEncoder encoder(flags, block.codeBits);
    std::vector<uint8_t>& bytes = blocks.emplace_back();
    encoder.encode(samples + block.begin * channels, static_cast<size_t>(block.frames), bytes);
    encoder.finish(bytes);
  }
  return blocks;
}

}  // namespace quillon
