/*
 * Packs PCM samples into an ADPCM bit stream, high bits first. The stream opens with a code size,
 * then runs in packets: each starts with a raw sample and step index per channel, followed by
 * short codes for the differences. encode may be called repeatedly with consecutive pieces, since
 * predictor state, unfinished bytes and a waiting packet start carry over; finish must come last
 * to write what remains.
 */
#include "audio/AdpcmEncoder.h"

#include <algorithm>
#include <cstdlib>

namespace quillon {
namespace {

using adpcm::kStepTable;

// A packet's step index starts no higher than this, whatever the first difference.
constexpr int kMaxInitialIndex = 63;

// 8-bit input is widened in pieces of this many values, whole frames at a time.
constexpr size_t kScratchValues = 4096;

// Picks the first step at least as large as the difference. The cap of 63 is the largest index the
// packet header's 6 bits can hold.
int initialIndexFor(int difference) {
  for (int i = 0; i < kMaxInitialIndex; ++i)
    if (kStepTable[static_cast<size_t>(i)] >= difference) return i;
  return kMaxInitialIndex;
}

}  // namespace

// Bit 0 of the flags means stereo and bit 1 means 16-bit samples, so 3 is 16-bit stereo. Clamping
// the code size keeps the adjustment table lookup in range.
AdpcmEncoder::AdpcmEncoder(int formatFlags, int codeBits)
    : channels_((formatFlags & 1) ? 2 : 1),
      eightBit_((formatFlags & 2) == 0),
      codeBits_(std::clamp(codeBits, kMinCodeBits, kMaxCodeBits)) {}

void AdpcmEncoder::putBits(uint32_t value, int count, std::vector<uint8_t>& output) {
  // Whole bytes are moved out before the accumulator could pass 32 bits. With 20 bits held and 16
  // to add, two bytes leave, 4 bits stay and the total becomes 20.
  if (accumulatedBits_ + count > 32) {
    while (accumulatedBits_ >= 8) {
      output.push_back(static_cast<uint8_t>(accumulator_ >> (accumulatedBits_ - 8)));
      accumulatedBits_ -= 8;
    }
  }
  accumulator_ = (accumulator_ << count) | (value & ((uint32_t{1} << count) - 1));
  accumulatedBits_ += count;
}

// The next frame serves just to choose the step index; its own samples are coded later.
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
  // With 4-bit codes topBit is 4 and signBit is 8, leaving 0 to 7 for the magnitude.
  const int topBit = 1 << (codeBits_ - 2);
  const int signBit = 1 << (codeBits_ - 1);
  const int* adjust = adpcm::kIndexAdjustments[codeBits_ - kMinCodeBits];
  const size_t ch = static_cast<size_t>(channels_);

  size_t i = 0;
  // The first frame of this call is the successor the held frame was waiting for. It is not
  // consumed here, so i stays 0.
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
        // Copied because the caller's buffer, or the scratch array, may be reused before the next
        // call.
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
      // Successive halving of the step. For diff 20, step 16 and 4-bit codes: 16 fits, 8 does not,
      // 4 does, giving code 5 and delta 20; the leftover step of 2 makes delta 22.
      for (int bit = topBit; bit != 0; bit >>= 1) {
        if (diff >= step) {
          code |= bit;
          diff -= step;
          delta += step;
        }
        step >>= 1;
      }
      delta += step;
      // Predicts from the rebuilt value, as a decoder must, rather than from the true sample, so
      // rounding errors do not pile up.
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
  // An estimate in bits, with 22 per channel for each packet header: 16 for the sample and 6 for
  // the index.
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
    // Unsigned bytes are centred on 128 and scaled: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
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
    // Pads the last byte with zero bits at its low end; 3 remaining bits are shifted up by 5.
    output.push_back(static_cast<uint8_t>(accumulator_ << (8 - accumulatedBits_)));
    accumulatedBits_ = 0;
  }
}

}  // namespace quillon
