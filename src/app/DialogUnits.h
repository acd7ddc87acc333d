#pragma once

#include <QRect>
#include <cmath>

namespace quillon {

/// The dialog layouts are given in dialog units of an 8-point sans serif. One fixed pair of
/// factors turns them into pixels so that the 291 × 239 main dialog is exactly as large as its
/// 437 × 388 background picture. Edges are converted rather than sizes, so that controls that
/// touch in dialog units still touch in pixels.
inline constexpr double kDluX = 437.0 / 291.0;
inline constexpr double kDluY = 388.0 / 239.0;

[[nodiscard]] inline int dluToPixelsX(double x) { return static_cast<int>(std::lround(x * kDluX)); }
[[nodiscard]] inline int dluToPixelsY(double y) { return static_cast<int>(std::lround(y * kDluY)); }

[[nodiscard]] inline QRect dluRect(int x, int y, int width, int height) {
  int left = dluToPixelsX(x), top = dluToPixelsY(y);
  return QRect(left, top, dluToPixelsX(x + width) - left, dluToPixelsY(y + height) - top);
}

struct DluBox {
  int x, y, width, height;
};

[[nodiscard]] inline QRect dluRect(const DluBox& box) { return dluRect(box.x, box.y, box.width, box.height); }

}  // namespace quillon
