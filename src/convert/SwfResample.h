#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/SwfRate.h"

namespace quillon {

/// Resamples interleaved 16-bit PCM at sourceHz to rate's SWF rate, and mixes sourceChannels
/// down (or up) to outChannels (1 or 2) on the way. False when the resampler cannot be set up or
/// the result would not fit in memory. An SwfResampler, for the sound tags made from files.
[[nodiscard]] bool resampleToSwfRate(const int16_t* samples, size_t frames, int sourceHz, int sourceChannels,
                                     const SwfRate& rate, int outChannels, std::vector<int16_t>& out);

}  // namespace quillon
