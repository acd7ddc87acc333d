#include "player/SwfTimeline.h"

#include <algorithm>
#include <type_traits>

namespace quillon {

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
            SwfDisplayObject& object = objects_[o.depth];
            if (!o.move) object = {};
            if (o.characterId) object.characterId = *o.characterId;
            if (o.matrix) object.matrix = *o.matrix;
            if (o.colorTransform) object.colorTransform = o.colorTransform;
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
  if (frame <= frame_) reset();
  std::vector<SwfStartSoundOp> sounds;
  while (frame_ < frame) {
    ++frame_;
    sounds = apply(movie_.frames[static_cast<size_t>(frame_)]);
  }
  return sounds;
}

std::vector<SwfStartSoundOp> SwfTimeline::advance() {
  if (movie_.frames.empty()) return {};
  return gotoFrame(frame_ + 1 >= frameCount() ? 0 : frame_ + 1);
}

}  // namespace quillon
