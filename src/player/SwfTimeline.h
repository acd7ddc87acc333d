#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "player/SwfMovie.h"

namespace quillon {

struct SwfDisplayObject {
  uint16_t characterId = 0;
  SwfTransform matrix;
  std::optional<SwfColorTransform> colorTransform;
  bool isMask = false;
};

/// The display list of a movie as it stands after some frame, and the stepping through frames.
/// Frames are numbered from 0; going back replays the movie from its first frame, as a player's
/// loop does.
class SwfTimeline {
 public:
  explicit SwfTimeline(const SwfMovie& movie) : movie_(movie) {}

  /// Makes `frame` current and answers the sounds its own tags start (not those of the frames
  /// skipped on the way). Out-of-range frames are clamped.
  std::vector<SwfStartSoundOp> gotoFrame(int frame);
  /// The next frame, back to the first after the last.
  std::vector<SwfStartSoundOp> advance();

  [[nodiscard]] int currentFrame() const { return frame_; }
  [[nodiscard]] int frameCount() const { return static_cast<int>(movie_.frames.size()); }
  [[nodiscard]] SwfRgba background() const { return background_; }
  /// In drawing order: lowest depth first.
  [[nodiscard]] const std::map<uint16_t, SwfDisplayObject>& objects() const { return objects_; }

 private:
  void reset();
  std::vector<SwfStartSoundOp> apply(const SwfFrameScript& frame);

  const SwfMovie& movie_;
  std::map<uint16_t, SwfDisplayObject> objects_;
  SwfRgba background_{255, 255, 255, 255};
  int frame_ = -1;
};

}  // namespace quillon
