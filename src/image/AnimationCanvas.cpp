/*
 * Builds up an animation's pictures on one canvas of 4 bytes a pixel: draw lays a picture over or
 * in place of what is there, and clear, save and restore change parts of it between pictures.
 * Rectangles pass through clip first, so positions partly or wholly outside the canvas are
 * allowed. reset must succeed before anything is drawn, and one saved rectangle is kept at a time.
 */
#include "image/AnimationCanvas.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quillon {

bool AnimationCanvas::reset(int width, int height) {
  width_ = width;
  height_ = height;
  savedPixels_.clear();
  saved_ = {};
  try {
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  } catch (const std::bad_alloc&) {
    pixels_.clear();
    return false;
  }
  return true;
}

void AnimationCanvas::clearAll() { std::fill(pixels_.begin(), pixels_.end(), uint8_t{0}); }

// The sums are 64-bit so that a far position plus a size cannot overflow. On a canvas 100 wide, x
// = -10 with width 30 gives columns 0 to 19, and x = 120 gives an empty rectangle.
CanvasRect AnimationCanvas::clip(CanvasRect r) const {
  const int x0 = std::clamp(r.x, 0, width_), y0 = std::clamp(r.y, 0, height_);
  const int x1 = static_cast<int>(std::clamp<int64_t>(int64_t{r.x} + r.width, x0, width_));
  const int y1 = static_cast<int>(std::clamp<int64_t>(int64_t{r.y} + r.height, y0, height_));
  // An empty rectangle is empty both ways, so that no row of it is visited.
  if (x1 == x0 || y1 == y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

void AnimationCanvas::draw(const PackedDib& dib, int x, int y, bool blend) {
  const BitmapInfoHeader h = dib.header();
  const int bytes = h.biBitCount / 8;
  const size_t stride = PackedDib::rowStride(h.biWidth, h.biBitCount);
  const CanvasRect r = clip({x, y, h.biWidth, h.biHeight});
  // Rows cut off by clip are skipped in the source as well: with y = -2 and a height of 10, canvas
  // row 0 reads stored row 10 - 1 - 2 = 7.
  for (int cy = r.y; cy < r.y + r.height; ++cy) {
    // The DIB is bottom-up.
    const uint8_t* in = dib.builtBits() + static_cast<size_t>(h.biHeight - 1 - (cy - y)) * stride +
                        static_cast<size_t>(r.x - x) * bytes;
    uint8_t* out = pixels_.data() + (static_cast<size_t>(cy) * width_ + r.x) * 4;
    for (int i = 0; i < r.width; ++i, in += bytes, out += 4) {
      const unsigned sa = bytes == 4 ? in[3] : 255;
      if (sa == 255 || !blend) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = static_cast<uint8_t>(sa);
        continue;
      }
      // Leaving here also keeps the divisor below from being zero when the canvas pixel is
      // transparent too.
      if (sa == 0) continue;
      // Source over destination, neither premultiplied (PNG's and GIF's alpha).
      const unsigned da = out[3];
      // For example, colour 200 at alpha 128 over an opaque 100 makes this 65025, the colour 150
      // and the stored alpha 255.
      const unsigned a = sa * 255 + da * (255 - sa);  // result alpha × 255
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>((in[c] * sa * 255 + out[c] * da * (255 - sa) + a / 2) / a);
      out[3] = static_cast<uint8_t>((a + 127) / 255);
    }
  }
}

void AnimationCanvas::clear(CanvasRect rect) {
  const CanvasRect r = clip(rect);
  for (int cy = r.y; cy < r.y + r.height; ++cy)
    std::memset(pixels_.data() + (static_cast<size_t>(cy) * width_ + r.x) * 4, 0,
                static_cast<size_t>(r.width) * 4);
}

// A later save replaces this one; after an empty rectangle restore does nothing.
void AnimationCanvas::save(CanvasRect rect) {
  saved_ = clip(rect);
  savedPixels_.resize(static_cast<size_t>(saved_.width) * saved_.height * 4);
  for (int i = 0; i < saved_.height; ++i)
    std::memcpy(savedPixels_.data() + static_cast<size_t>(i) * saved_.width * 4,
                pixels_.data() + (static_cast<size_t>(saved_.y + i) * width_ + saved_.x) * 4,
                static_cast<size_t>(saved_.width) * 4);
}

void AnimationCanvas::restore() {
  for (int i = 0; i < saved_.height; ++i)
    std::memcpy(pixels_.data() + (static_cast<size_t>(saved_.y + i) * width_ + saved_.x) * 4,
                savedPixels_.data() + static_cast<size_t>(i) * saved_.width * 4,
                static_cast<size_t>(saved_.width) * 4);
}

}  // namespace quillon
