/*
 * Picks the SWF rate for a source rate in two ascending passes: first a near match, then the next
 * rate up.
 */
#include "audio/SwfRate.h"

#include <array>
#include <cmath>

namespace quillon {
namespace {

constexpr std::array<double, 4> kSwfRates = {5512.5, 11025, 22050, 44100};
constexpr double kKeepTolerance = 0.01;

}  // namespace

std::optional<SwfRate> swfRateFor(int hz) {
  if (hz < kMinSourceRate || hz > kMaxSourceRate) return std::nullopt;
  // Must run first: 11100 Hz is 75 off 11025, within 110.25, and would otherwise go up to 22050.
  for (int code = 0; code < 4; ++code) {
    const double swfHz = kSwfRates[static_cast<size_t>(code)];
    if (std::fabs(hz - swfHz) <= swfHz * kKeepTolerance) return SwfRate{code, false, swfHz};
  }
  for (int code = 0; code < 4; ++code) {
    const double swfHz = kSwfRates[static_cast<size_t>(code)];
    if (swfHz >= hz) return SwfRate{code, true, swfHz};
  }
  // Reached by rates such as 48000 Hz, which come down to 44100.
  return SwfRate{3, true, kSwfRates[3]};
}

}  // namespace quillon
