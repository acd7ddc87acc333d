#include "audio/AdpcmEncoder.h"

#include <algorithm>
#include <cstdlib>

namespace quillon {
namespace {

// The IMA ADPCM step sizes, shared by every SWF ADPCM code size.
constexpr std::array<int, 89> kStepTable = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Step index adjustment by code magnitude (the code without its sign bit), per code size.
constexpr int kAdjust2[] = {-1, 2};
constexpr int kAdjust3[] = {-1, -1, 2, 4};
constexpr int kAdjust4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kAdjust5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr const int* kAdjustments[] = {kAdjust2, kAdjust3, kAdjust4, kAdjust5};

// A packet's step index starts no higher than this, whatever the first difference.
constexpr int kMaxInitialIndex = 63;

// 8-bit input is widened in pieces of this many values, whole frames at a time.
constexpr size_t kScratchValues = 4096;

int initialIndexFor(int difference) {
  for (int i = 0; i < kMaxInitialIndex; ++i)
    if (kStepTable[static_cast<size_t>(i)] >= difference) return i;
  return kMaxInitialIndex;
}

}  // namespace

AdpcmEncoder::AdpcmEncoder(int formatFlags, int codeBits)
    : channels_((formatFlags & 1) ? 2 : 1),
      eightBit_((formatFlags & 2) == 0),
      codeBits_(std::clamp(codeBits, kMinCodeBits, kMaxCodeBits)) {}

void AdpcmEncoder::putBits(uint32_t value, int count, std::vector<uint8_t>& output) {
  if (accumulatedBits_ + count > 32) {
    while (accumulatedBits_ >= 8) {
      output.push_back(static_cast<uint8_t>(accumulator_ >> (accumulatedBits_ - 8)));
      accumulatedBits_ -= 8;
    }
  }
  accumulator_ = (accumulator_ << count) | (value & ((uint32_t{1} << count) - 1));
  accumulatedBits_ += count;
}

void AdpcmEncoder::startPacket(const int16_t* frame, const int16_t* next, std::vector<uint8_t>& output) {
  for (int c = 0; c < channels_; ++c) {
    const int s = frame[c];
    const int index = initialIndexFor(std::abs(next[c] - s));
    predicted_[static_cast<size_t>(c)] = s;
    stepIndex_[static_cast<size_t>(c)] = index;
    putBits(static_cast<uint16_t>(s), 16, output);
    putBits(static_cast<uint32_t>(index), 6, output);
  }
}

void AdpcmEncoder::encodeFrames(const int16_t* samples, size_t frameCount, std::vector<uint8_t>& output) {
  const int topBit = 1 << (codeBits_ - 2);
  const int signBit = 1 << (codeBits_ - 1);
  const int* adjust = kAdjustments[codeBits_ - kMinCodeBits];
  const size_t ch = static_cast<size_t>(channels_);

  size_t i = 0;
  if (packetStartPending_ && frameCount > 0) {
    startPacket(pendingFrame_.data(), samples, output);
    packetStartPending_ = false;
  }
  while (i < frameCount) {
    const int16_t* frame = samples + i * ch;
    if (frameCounter_ % kFramesPerPacket == 0) {
      ++frameCounter_;
      if (i + 1 < frameCount) {
        startPacket(frame, frame + ch, output);
      } else {
        std::copy(frame, frame + ch, pendingFrame_.begin());
        packetStartPending_ = true;
      }
      ++i;
      continue;
    }
    // The coded frames up to the next packet start, without a boundary test per frame.
    const size_t run = std::min<size_t>(frameCount - i, kFramesPerPacket - frameCounter_ % kFramesPerPacket);
    for (size_t k = 0; k < run * ch; ++k) {
      const size_t c = ch == 2 ? (k & 1) : 0;
      int predicted = predicted_[c];
      int index = stepIndex_[c];
      int diff = frame[k] - predicted;
      int sign = 0;
      if (diff < 0) {
        sign = signBit;
        diff = -diff;
      }
      int step = kStepTable[static_cast<size_t>(index)];
      int code = 0;
      int delta = 0;
      for (int bit = topBit; bit != 0; bit >>= 1) {
        if (diff >= step) {
          code |= bit;
          diff -= step;
          delta += step;
        }
        step >>= 1;
      }
      delta += step;
      predicted = std::clamp(sign ? predicted - delta : predicted + delta, -32768, 32767);
      index = std::clamp(index + adjust[code], 0, 88);
      predicted_[c] = predicted;
      stepIndex_[c] = index;
      putBits(static_cast<uint32_t>(sign | code), codeBits_, output);
    }
    frameCounter_ += run;
    i += run;
  }
}

void AdpcmEncoder::encode(const void* samples, size_t frameCount, std::vector<uint8_t>& output) {
  if (!codeSizeWritten_) {
    putBits(static_cast<uint32_t>(codeBits_ - 2), 2, output);
    codeSizeWritten_ = true;
  }
  const size_t ch = static_cast<size_t>(channels_);
  const size_t packets = frameCount / kFramesPerPacket + 1;
  output.reserve(output.size() + (frameCount * ch * static_cast<size_t>(codeBits_) + packets * ch * 22) / 8 +
                 8);

  if (!eightBit_) {
    encodeFrames(static_cast<const int16_t*>(samples), frameCount, output);
    return;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(samples);
  std::array<int16_t, kScratchValues> scratch;
  const size_t framesPerPiece = kScratchValues / ch;
  for (size_t done = 0; done < frameCount;) {
    const size_t n = std::min(framesPerPiece, frameCount - done);
    for (size_t k = 0; k < n * ch; ++k) scratch[k] = static_cast<int16_t>((bytes[done * ch + k] - 128) * 256);
    encodeFrames(scratch.data(), n, output);
    done += n;
  }
}

void AdpcmEncoder::finish(std::vector<uint8_t>& output) {
  // A packet that starts on the very last frame has no successor to size its first step
  // from; comparing the frame with itself starts it at the finest step (index 0), which
  // costs nothing since no coded frame follows.
  if (packetStartPending_) {
    startPacket(pendingFrame_.data(), pendingFrame_.data(), output);
    packetStartPending_ = false;
  }
  while (accumulatedBits_ >= 8) {
    output.push_back(static_cast<uint8_t>(accumulator_ >> (accumulatedBits_ - 8)));
    accumulatedBits_ -= 8;
  }
  if (accumulatedBits_ > 0) {
    output.push_back(static_cast<uint8_t>(accumulator_ << (8 - accumulatedBits_)));
    accumulatedBits_ = 0;
  }
}

}  // namespace quillon
