/*
 * Composites an animation one picture per call: each drawNext first disposes of the picture
 * before, then decodes its own through the derived class and draws it, so the canvas always
 * depends on the calls since rewind.
 */
#include "image/CanvasAnimation.h"

namespace quillon {

bool CanvasAnimation::startCanvas(std::string& reason) {
  if (canvas_.reset(width_, height_)) return true;
  reason = "there is not enough memory for its canvas";
  return false;
}

bool CanvasAnimation::rewind() {
  next_ = 0;
  canvas_.clearAll();
  return true;
}

Status CanvasAnimation::drawNext() {
  if (next_ >= delays_.size()) return fail("");
  // The picture before this one is disposed of first.
  if (next_ > 0) {
    const CanvasPlacement& before = placement(next_ - 1);
    if (before.disposal == Disposal::Background) canvas_.clear(before.rect);
    if (before.disposal == Disposal::Previous) canvas_.restore();
  }
  const size_t picture = next_++;
  const CanvasPlacement& p = placement(picture);
  // Saved before anything is drawn, so that the next call can restore what lay under this picture.
  if (p.disposal == Disposal::Previous) canvas_.save(p.rect);
  // A picture of no pixels only holds its delay.
  if (p.rect.width == 0 || p.rect.height == 0) return {};
  std::string why;
  const std::unique_ptr<PackedDib> dib = decodePicture(picture, why);
  if (!dib)
    return fail("picture " + std::to_string(picture + 1) + " of the animation cannot be decoded" +
                (why.empty() ? std::string() : ": " + why));
  canvas_.draw(*dib, p.rect.x, p.rect.y, p.blend);
  return {};
}

}  // namespace quillon
