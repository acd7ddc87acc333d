#pragma once

#include <cstdint>
#include <string>

#include "base/MemoryBudget.h"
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

/// The same for a track found to hold `values` values (all channels) at `rate` Hz once decoded.
[[nodiscard]] uint64_t soundValuesMemory(double values, int rate);

/// Why a conversion whose sound track needs `need` bytes beside the `least` of its pictures
/// cannot run within `budget`. `what` names the track, `hint` how to convert without it.
[[nodiscard]] std::string soundMemoryReason(
    double seconds, uint64_t need, uint64_t least, uint64_t budget,
    const std::string& what = "its sound track",
    const std::string& hint = "--no-audio to convert it without sound");

/// The run's memory a conversion's sound track is decoded and converted in. What its file states
/// is reserved before any of it is decoded; a track that proves longer (a stated length is only a
/// claim, and some files state none) takes more as it grows while the budget has room for it
/// now, and is stopped when it has not.
class SoundMemory {
 public:
  /// `reserved` bytes of `held` are the sound's already.
  SoundMemory(MemoryReservation& held, uint64_t reserved, uint64_t budget)
      : held_(held), reserved_(reserved), budget_(budget) {}
  SoundMemory(const SoundMemory&) = delete;
  SoundMemory& operator=(const SoundMemory&) = delete;

  /// Whether a track of `values` decoded values at `rate` Hz fits what is held for the sound,
  /// after taking more when it does not and the budget has room for it now.
  [[nodiscard]] bool cover(double values, int rate);
  /// Whether cover() said no: the track is then to be left out with reason().
  [[nodiscard]] bool refused() const { return refusedNeed_ != 0; }
  [[nodiscard]] std::string reason() const;

 private:
  MemoryReservation& held_;
  uint64_t reserved_;
  uint64_t budget_;
  uint64_t refusedNeed_ = 0;
};

/// Why a conversion needing `least` bytes at the least cannot run within a budget of `budget`.
[[nodiscard]] std::string pictureMemoryReason(int width, int height, uint64_t least, uint64_t budget,
                                              const char* pictures = "pictures");

/// The conversion's own state beside its pictures: the demuxer and its index, the movie writer's
/// buffers, the banner; reserved before the input is opened.
inline constexpr uint64_t kConversionStateBytes = uint64_t{32} << 20;

}  // namespace quillon
