#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillon {

/// How a source rate maps onto the four SWF sound rates (5512.5, 11025, 22050, 44100 Hz).
struct SwfRate {
  int rateCode = 0;  ///< 0 = 5.5 kHz, 1 = 11 kHz, 2 = 22 kHz, 3 = 44 kHz
  bool needsResample = false;
  double targetHz = 0;  ///< the exact SWF rate of rateCode
};

/// The lowest and highest source rates we take; beyond them no real recording lies, and a
/// claimed rate that far off would make resampling allocate absurd amounts.
inline constexpr int kMinSourceRate = 1000;
inline constexpr int kMaxSourceRate = 768000;

/// A rate within 1 % of a SWF rate keeps that rate's code and its samples as they are; any other
/// rate is resampled to the smallest SWF rate at or above it (44100 Hz at most). Nothing for rates
/// outside kMinSourceRate..kMaxSourceRate.
[[nodiscard]] std::optional<SwfRate> swfRateFor(int hz);

/// Resamples interleaved 16-bit PCM at sourceHz to rate's SWF rate, mixing sourceChannels down (or
/// up) to outChannels on the way; false when it cannot. The sound tags are handed one by whoever
/// makes them, so that this layer needs no resampling library of its own.
using SwfResampler = bool (*)(const int16_t* samples, size_t frames, int sourceHz, int sourceChannels,
                              const SwfRate& rate, int outChannels, std::vector<int16_t>& out);

}  // namespace quillon
