#include <algorithm>
#include <cstdint>

#include "convert/ConversionSettings.h"

namespace quillon {
namespace {

/// side × num / den to the nearest whole pixel, at least 1.
int scaledSide(int side, int64_t num, int64_t den) {
  if (den <= 0) return std::max(side, 1);
  const int64_t scaled = (int64_t{side} * num * 2 + den) / (den * 2);
  return static_cast<int>(std::clamp<int64_t>(scaled, 1, INT32_MAX));
}

}  // namespace

PictureSize sizedPicture(const PictureSizing& sizing, int width, int height) {
  PictureSize size{width, height};
  if (width <= 0 || height <= 0) return size;
  const int sw = sizing.scaleWidth, sh = sizing.scaleHeight;
  if (sw > 0 && sh > 0) {
    size = {sw, sh};
  } else if (sw > 0) {
    size = {sw, scaledSide(height, sw, width)};
  } else if (sh > 0) {
    size = {scaledSide(width, sh, height), sh};
  }
  // The bound takes the side that binds exactly and rounds the other, so that a picture of the
  // bound's own aspect fills it.
  const int64_t mw = sizing.maxWidth > 0 ? sizing.maxWidth : INT32_MAX;
  const int64_t mh = sizing.maxHeight > 0 ? sizing.maxHeight : INT32_MAX;
  if (size.width > mw || size.height > mh) {
    if (mw * size.height <= mh * size.width)
      size = {static_cast<int>(mw), scaledSide(size.height, mw, size.width)};
    else
      size = {scaledSide(size.width, mh, size.height), static_cast<int>(mh)};
  }
  return size;
}

}  // namespace quillon
