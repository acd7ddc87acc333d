/*
 * Steps through a movie's frames, applying each frame's ops to a display list keyed by depth, and
 * picks which event sounds start. gotoFrame moves the list to the target frame, ticks the clock
 * and hands that frame's sounds to startSounds, which records a voice per sound id. stillPlays
 * measures those voices against the same clock.
 */
#include "player/SwfTimeline.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace quillon {

// Leaves clock_ and voices_ alone, so a sound begun before a loop still counts as playing after
// it.
void SwfTimeline::reset() {
  objects_.clear();
  background_ = {255, 255, 255, 255};
  frame_ = -1;
}

std::vector<SwfStartSoundOp> SwfTimeline::apply(const SwfFrameScript& frame) {
  std::vector<SwfStartSoundOp> sounds;
  for (const SwfFrameOp& op : frame.ops) {
    std::visit(
        [&](const auto& o) {
          using Op = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<Op, SwfPlaceOp>) {
            auto it = objects_.find(o.depth);
            if (o.move && it == objects_.end()) return;  // nothing there to modify
            if (!o.move && !o.characterId) return;
            // The lookup creates a missing entry, so both returns above must come first.
            SwfDisplayObject& object = objects_[o.depth];
            // A fresh placement drops what the depth held; a move keeps every field the op leaves
            // out.
            if (!o.move) object = {};
            if (o.characterId) object.characterId = *o.characterId;
            if (o.matrix) object.matrix = *o.matrix;
            if (o.colorTransform) object.colorTransform = o.colorTransform;
            if (o.ratio) object.ratio = *o.ratio;
            if (o.clipDepth) object.isMask = true;
          } else if constexpr (std::is_same_v<Op, SwfRemoveOp>) {
            objects_.erase(o.depth);
          } else if constexpr (std::is_same_v<Op, SwfBackgroundOp>) {
            background_ = o.color;
          } else {
            sounds.push_back(o);
          }
        },
        op);
  }
  return sounds;
}

std::vector<SwfStartSoundOp> SwfTimeline::gotoFrame(int frame) {
  if (movie_.frames.empty()) return {};
  frame = std::clamp(frame, 0, frameCount() - 1);
  const int previous = frame_;
  const bool streamed = previous >= 0 && movie_.frames[static_cast<size_t>(previous)].streamBlock.has_value();
  // Equality resets too: otherwise the loop below would not run and the frame's sounds would be
  // lost.
  if (frame <= frame_) reset();
  std::vector<SwfStartSoundOp> sounds;
  while (frame_ < frame) {
    ++frame_;
    sounds = apply(movie_.frames[static_cast<size_t>(frame_)]);
  }
  // One tick per call, however far the jump, and before startSounds stamps new voices with it.
  ++clock_;
  streamStarts_ = movie_.frames[static_cast<size_t>(frame)].streamBlock.has_value() &&
                  !(streamed && frame == previous + 1);
  return startSounds(std::move(sounds));
}

std::vector<SwfStartSoundOp> SwfTimeline::startSounds(std::vector<SwfStartSoundOp> sounds) {
  std::vector<SwfStartSoundOp> started;
  for (const SwfStartSoundOp& op : sounds) {
    if (op.syncStop) {
      voices_.erase(op.soundId);
    } else if (op.syncNoMultiple && stillPlays(op.soundId)) {
      // The running voice keeps its original start time.
      continue;
    } else if (const SwfSound* sound = movie_.find<SwfSound>(op.soundId)) {
      // Capped where the comparison below could overflow: past 2^40 samples a sound outlives
      // any run.
      const uint64_t length =
          std::min(uint64_t{sound->sampleCount} * std::max<uint16_t>(op.loopCount, 1), uint64_t{1} << 40);
      voices_[op.soundId] = {clock_, length, sound->rateCode};
    }
    started.push_back(op);
  }
  return started;
}

bool SwfTimeline::stillPlays(uint16_t soundId) const {
  auto it = voices_.find(soundId);
  if (it == voices_.end()) return false;
  // elapsed periods / frame rate < samples / sample rate, in whole numbers: half-hertz and the
  // header's 8.8 frame rate.
  static constexpr uint64_t kHalfHz[4] = {11025, 22050, 44100, 88200};
  const auto rate256 =
      static_cast<uint64_t>(std::lround(std::clamp(movie_.frameRate, 1.0 / 256, 256.0) * 256));
  const auto elapsed = static_cast<uint64_t>(clock_ - it->second.startedAt);
  // At 12 frames per second rate256 is 3072. For 44100 samples at rate code 3, 11 elapsed periods
  // give 248371200 < 270950400, still playing; 12 give equality, so it has ended.
  return elapsed * kHalfHz[it->second.rateCode & 3] * 256 < it->second.sampleFrames * 2 * rate256;
}

std::vector<SwfStartSoundOp> SwfTimeline::advance() {
  if (movie_.frames.empty()) return {};
  return gotoFrame(frame_ + 1 >= frameCount() ? 0 : frame_ + 1);
}

}  // namespace quillon
