#pragma once

#include <cstdint>
#include <string>

#include "convert/JpegOptions.h"
#include "sources/VideoSource.h"

namespace quillon {

/// What one video conversion holds in memory, weighed against the run's budget before it asks
/// for a picture. Upper bounds: what is reserved is what the conversion may hold at its peak.
struct ConversionMemory {
  uint64_t fixed = 0;       ///< for the whole conversion: the source's decoders, our own state
  uint64_t perThread = 0;   ///< each compressing thread, for what it keeps between pictures
  uint64_t perPicture = 0;  ///< each picture in flight, from its fetch until its frame is written
  /// The least a conversion runs with: one thread, one picture.
  [[nodiscard]] uint64_t least() const { return fixed + perThread + perPicture; }
};

/// What a conversion of `source`'s pictures, delivered at width × height, holds.
[[nodiscard]] ConversionMemory conversionMemoryFor(VideoSource& source, int width, int height,
                                                   const JpegOptions& options);

/// What converting one still picture of width × height holds at its peak: its reader's decoding
/// (the rows, and what the reader keeps beside them: coefficients, interlaced passes, a picture
/// turned upright), its JPEG stream and the movie's own state.
[[nodiscard]] uint64_t stillPictureMemory(int width, int height);

/// What converting a sound track of `seconds` at `rate` Hz in `channels` holds at its peak: the
/// decoded samples, the conversion's 16-bit copy and that copy at a Flash rate, and its ADPCM.
[[nodiscard]] uint64_t soundTrackMemory(double seconds, int rate, int channels);

/// Why a conversion whose sound track needs `need` bytes beside the `least` of its pictures
/// cannot run within `budget`.
[[nodiscard]] std::string soundMemoryReason(double seconds, uint64_t need, uint64_t least, uint64_t budget);

/// Why a conversion needing `least` bytes at the least cannot run within a budget of `budget`.
[[nodiscard]] std::string pictureMemoryReason(int width, int height, uint64_t least, uint64_t budget,
                                              const char* pictures = "pictures");

/// The conversion's own state beside its pictures: the demuxer and its index, the movie writer's
/// buffers, the banner; reserved before the input is opened.
inline constexpr uint64_t kConversionStateBytes = uint64_t{32} << 20;

}  // namespace quillon
