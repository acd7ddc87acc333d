#include "audio/SwfRate.h"

#include <array>
#include <cmath>

#include "platform/AudioResampler.h"

namespace quillon {
namespace {

constexpr std::array<double, 4> kSwfRates = {5512.5, 11025, 22050, 44100};
constexpr double kKeepTolerance = 0.01;

}  // namespace

std::optional<SwfRate> swfRateFor(int hz) {
  if (hz < kMinSourceRate || hz > kMaxSourceRate) return std::nullopt;
  for (int code = 0; code < 4; ++code) {
    const double swfHz = kSwfRates[static_cast<size_t>(code)];
    if (std::fabs(hz - swfHz) <= swfHz * kKeepTolerance) return SwfRate{code, false, swfHz};
  }
  for (int code = 0; code < 4; ++code) {
    const double swfHz = kSwfRates[static_cast<size_t>(code)];
    if (swfHz >= hz) return SwfRate{code, true, swfHz};
  }
  return SwfRate{3, true, kSwfRates[3]};
}

bool resampleToSwfRate(const int16_t* samples, size_t frames, int sourceHz, int sourceChannels,
                       const SwfRate& rate, int outChannels, std::vector<int16_t>& out) {
  // The resampler takes whole-number rates; only the ratio matters, so 5512.5 Hz is reached by
  // doubling both sides.
  int inHz = sourceHz;
  int outHz = static_cast<int>(rate.targetHz);
  if (rate.targetHz != std::floor(rate.targetHz)) {
    inHz *= 2;
    outHz = static_cast<int>(rate.targetHz * 2);
  }
  return resamplePcm16(samples, frames, inHz, sourceChannels, outHz, outChannels, out);
}

}  // namespace quillon
