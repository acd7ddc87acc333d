#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "movie/Character.h"

namespace quillon {

/// A video stream shown at the frame's origin at its own size: defined and placed once, then
/// given one coded picture per frame. Only for streamed movies, which fix a placement's depth
/// when it is made, as the per-frame moves need it.
class VideoCharacter final : public Character {
 public:
  VideoCharacter(uint16_t frameCount, uint16_t width, uint16_t height);
  /// Appends the DefineVideoStream (the first time) and the placement, showing picture 0.
  void emit(MovieFrame& frame, Movie& movie) override;
  /// Appends picture `number` of the stream (its coded bytes, which the frame must keep) and,
  /// after the first, moves the placement on to show it.
  void addPicture(MovieFrame& frame, uint16_t number, std::span<const uint8_t> data);

 private:
  uint16_t frameCount_, width_, height_;
  std::optional<Depth> shownAt_;  ///< the placement's final depth, once placed
};

}  // namespace quillon
