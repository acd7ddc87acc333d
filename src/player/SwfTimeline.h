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
  uint16_t ratio = 0;
  bool isMask = false;
};

/// The display list of a movie as it stands after some frame, and the stepping through frames.
/// Frames are numbered from 0; going back replays the movie from its first frame, as a player's
/// loop does.
///
/// The timeline also keeps the movie's clock: every frame shown lasts one frame period, and an
/// event sound plays for its own length from the frame that started it. Whether a sound still
/// plays is judged by that clock rather than by the audio device, whose buffers drain a little
/// after the sound's end: a sound as long as the movie has then always ended when the loop
/// brings its start round again.
class SwfTimeline {
 public:
  explicit SwfTimeline(const SwfMovie& movie) : movie_(movie) {}

  /// Makes `frame` current, one frame period after the frame shown before, and answers the sounds
  /// its own tags start (not those of the frames skipped on the way), leaving out a start with
  /// SyncNoMultiple while that sound still plays. Stops (SyncStop) are answered as they are.
  /// Out-of-range frames are clamped.
  std::vector<SwfStartSoundOp> gotoFrame(int frame);
  /// The next frame, back to the first after the last.
  std::vector<SwfStartSoundOp> advance();
  /// True when the stream sound must start with the current frame: it carries a block, and the
  /// frame shown before was not the one just ahead of it with a block of its own (the first
  /// frame, a loop, a jump).
  [[nodiscard]] bool streamStarts() const { return streamStarts_; }

  [[nodiscard]] int currentFrame() const { return frame_; }
  [[nodiscard]] int frameCount() const { return static_cast<int>(movie_.frames.size()); }
  [[nodiscard]] SwfRgba background() const { return background_; }
  /// In drawing order: lowest depth first.
  [[nodiscard]] const std::map<uint16_t, SwfDisplayObject>& objects() const { return objects_; }

 private:
  void reset();
  std::vector<SwfStartSoundOp> apply(const SwfFrameScript& frame);

  std::vector<SwfStartSoundOp> startSounds(std::vector<SwfStartSoundOp> sounds);
  [[nodiscard]] bool stillPlays(uint16_t soundId) const;

  /// An event sound started at `startedAt` on the clock, lasting sampleFrames at rateCode.
  struct Voice {
    int64_t startedAt = 0;
    uint64_t sampleFrames = 0;
    int rateCode = 0;
  };

  const SwfMovie& movie_;
  std::map<uint16_t, SwfDisplayObject> objects_;
  SwfRgba background_{255, 255, 255, 255};
  int frame_ = -1;
  /// Frame periods since the first frame shown.
  int64_t clock_ = -1;
  std::map<uint16_t, Voice> voices_;
  bool streamStarts_ = false;
};

}  // namespace quillon
