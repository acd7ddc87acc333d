#pragma once

#include <cstdint>
#include <span>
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

/// The sample frames one stream block holds: an ADPCM block as many as its size holds, an MP3
/// block as many as its header says, uncompressed sound as many as its bytes make.
[[nodiscard]] uint64_t streamBlockSampleFrames(const SwfSoundStreamFormat& format,
                                               std::span<const uint8_t> block);

/// The first sample frame of the stream sound that plays with movie frame `frame`: frame i
/// covers the stream's time from i to i + 1 frame periods.
[[nodiscard]] uint64_t streamSampleAt(const SwfMovie& movie, uint64_t frame);

/// The movie's stream sound as it plays from frame `first` while the frames follow each other,
/// each block decoded on its own (a block is a sound of its own): an ADPCM block gives every
/// frame its size holds, uncompressed sound at most the samples of its frame's time. The run ends
/// at the first frame without a block. No samples when the movie has no stream sound.
[[nodiscard]] PcmSound decodeStream(const SwfMovie& movie, int first);

}  // namespace quillon
