#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon {

/// Band-limited sample-rate conversion and channel mixing of interleaved signed 16-bit PCM.
/// `in` holds frames × inChannels values; `out` is replaced by the converted frames at outRate
/// with outChannels values each (about frames × outRate / inRate of them, the resampler's delay
/// already flushed). Channels beyond stereo are mixed down by their usual speaker layout.
/// False, with `out` empty, for rates or channel counts below 1, a result too large for memory,
/// or a resampler that cannot be set up.
[[nodiscard]] bool resamplePcm16(const int16_t* in, size_t frames, int inRate, int inChannels, int outRate,
                                 int outChannels, std::vector<int16_t>& out);

}  // namespace quillon
