#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/PlayerLimits.h"
#include "swf/SwfFileCheck.h"

namespace quillon {

/// One sound of a movie: an event sound a StartSound starts, or the stream sound its frames carry.
struct MovieSoundInfo {
  bool stream = false;
  int format = 0;     ///< the SWF sound format: 0 raw, 1 ADPCM, 2 MP3, 3 raw little-endian…
  double rate = 0;    ///< Hz; 5512.5 for the lowest SWF rate
  int bits = 0;       ///< 8 or 16, the samples' size
  int adpcmBits = 0;  ///< 2..5 bits per ADPCM code, 0 for other formats
  int channels = 1;
  uint64_t sampleFrames = 0;
  [[nodiscard]] double seconds() const { return rate > 0 ? static_cast<double>(sampleFrames) / rate : 0; }
};

struct MovieVideoInfo {
  int codec = 0;  ///< the SWF codec id: 2 Sorenson H.263…
  int width = 0, height = 0;
  int declaredFrames = 0;
  uint64_t frames = 0;  ///< VideoFrame tags found
  uint64_t bytes = 0, largestFrame = 0;
};

/// What --info tells of one file. `error` set and the rest empty when it is no movie that can be
/// described (not a SWF, unreadable); a SWF whose structure is damaged but still parses gets both
/// its facts and the reason.
struct MovieInfo {
  std::string path;
  std::string error;
  bool described = false;  ///< the facts below were read
  SwfFileFacts structure;
  int version = 0;
  double width = 0, height = 0;  ///< pixels (the stage is kept in twips, a twentieth of one)
  double frameRate = 0;
  uint64_t frames = 0;
  uint64_t pictures = 0;
  uint64_t pictureBytes = 0, largestPicture = 0;
  uint64_t framesWithPictures = 0;
  std::vector<MovieSoundInfo> sounds;
  std::optional<MovieVideoInfo> video;
  PlayerNeeds needs;

  [[nodiscard]] double seconds() const { return frameRate > 0 ? static_cast<double>(frames) / frameRate : 0; }
  /// Whether the file is a whole movie: readable, complete, and every tag parsed.
  [[nodiscard]] bool whole() const { return error.empty(); }
};

/// Reads the movie at `path` with the player's parser, in memory that does not grow with the file.
[[nodiscard]] MovieInfo describeMovie(const std::string& path);

/// The codec's name ("Sorenson H.263"), or "codec N".
[[nodiscard]] std::string videoCodecName(int codec);
/// The sound format's name ("ADPCM"), or "format N".
[[nodiscard]] std::string soundFormatName(int format);

}  // namespace quillon
