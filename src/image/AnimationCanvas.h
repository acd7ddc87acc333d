#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/PackedDib.h"

namespace quillon {

/// A rectangle of an animation's canvas, in canvas pixels from the top left.
struct CanvasRect {
  int x = 0, y = 0, width = 0, height = 0;
};

/// The picture an animation shows at one moment: B, G, R, A pixels, rows top-down, all
/// transparent at first. Pictures are drawn into it and parts cleared or restored as the
/// animation's disposal asks.
class AnimationCanvas {
 public:
  /// False when the memory cannot be had.
  [[nodiscard]] bool reset(int width, int height);
  void clearAll();

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  [[nodiscard]] const uint8_t* row(int y) const {
    return pixels_.data() + static_cast<size_t>(y) * width_ * 4;
  }

  /// Draws a built-form DIB (24 bits: opaque; 32: with alpha) with its top left at (x, y),
  /// clipped to the canvas. `blend`: composited over what is there; otherwise it replaces it,
  /// alpha and all.
  void draw(const PackedDib& dib, int x, int y, bool blend);
  /// Makes the rectangle (clipped) transparent.
  void clear(CanvasRect rect);
  /// Keeps the rectangle's pixels (clipped) so that restore can put them back.
  void save(CanvasRect rect);
  void restore();

 private:
  [[nodiscard]] CanvasRect clip(CanvasRect rect) const;

  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  CanvasRect saved_;
  std::vector<uint8_t> savedPixels_;
};

}  // namespace quillon
