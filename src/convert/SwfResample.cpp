#include "convert/SwfResample.h"

#include <cmath>

#include "platform/AudioResampler.h"

namespace quillon {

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
