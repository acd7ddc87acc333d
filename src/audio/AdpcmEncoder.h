#pragma once

#include "audio/AdpcmTables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon {

/// Compresses PCM into the SWF ADPCM bit stream a DefineSound tag carries: a 2-bit code-size
/// field, then packets of 4096 frames, each one raw frame (16-bit sample and 6-bit step index
/// per channel) followed by 4095 coded frames. The encoder keeps its state between calls, so a
/// sound fed in pieces gives the same bytes as the sound fed at once.
class AdpcmEncoder {
 public:
  static constexpr int kMinCodeBits = 2;
  static constexpr int kMaxCodeBits = 5;
  static constexpr uint32_t kFramesPerPacket = adpcm::kFramesPerPacket;

  /// formatFlags is laid out like the low nibble of the DefineSound format byte: bit 0 stereo,
  /// bit 1 16-bit samples (otherwise unsigned 8-bit), bits 2-3 the rate (not needed here).
  /// codeBits outside 2..5 is clamped into that range.
  AdpcmEncoder(int formatFlags, int codeBits);

  /// Appends the codes of frameCount frames: frameCount × channels interleaved values, signed
  /// 16-bit in host order, or unsigned 8-bit bytes.
  void encode(const void* samples, size_t frameCount, std::vector<uint8_t>& output);
  /// Emits what is left, padded with zero bits to a whole byte. The encoder is done afterwards.
  void finish(std::vector<uint8_t>& output);

  [[nodiscard]] int channels() const { return channels_; }
  [[nodiscard]] int predicted(int channel) const { return predicted_[channel]; }
  [[nodiscard]] int stepIndex(int channel) const { return stepIndex_[channel]; }

 private:
  void encodeFrames(const int16_t* samples, size_t frameCount, std::vector<uint8_t>& output);
  void startPacket(const int16_t* frame, const int16_t* next, std::vector<uint8_t>& output);
  void putBits(uint32_t value, int count, std::vector<uint8_t>& output);

  int channels_;
  bool eightBit_;
  int codeBits_;
  bool codeSizeWritten_ = false;
  uint64_t frameCounter_ = 0;
  std::array<int, 2> predicted_{};
  std::array<int, 2> stepIndex_{};
  /// A packet's raw frame chooses its step index from the frame after it; when a piece ends on
  /// that frame it waits here for the next piece (or for finish).
  bool packetStartPending_ = false;
  std::array<int16_t, 2> pendingFrame_{};
  uint32_t accumulator_ = 0;
  int accumulatedBits_ = 0;
};

}  // namespace quillon
