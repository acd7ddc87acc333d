#pragma once

#include <cstdint>
#include <vector>

#include "player/SwfMovie.h"

namespace quillon {

/// A sound as 16-bit samples, interleaved left, right for stereo.
struct PcmSound {
  int sampleRate = 0;
  int channels = 1;
  std::vector<int16_t> samples;
};

/// Decodes an event sound: SWF ADPCM (2 to 5 bit codes) and uncompressed PCM. Other formats, and
/// sounds without data, give no samples. Decoding stops at the sample count the tag declares or
/// where the data ends, whichever comes first.
[[nodiscard]] PcmSound decodeSound(const SwfSound& sound);

}  // namespace quillon
