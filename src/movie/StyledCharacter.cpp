#include "movie/StyledCharacter.h"

#include <cmath>
#include <numbers>

#include "movie/MovieFrame.h"
#include "swf/BitmapTag.h"
#include "swf/ShapeTag.h"

namespace quillon {
namespace {

constexpr int kUnitScale = 0x10000;
// The first bitmap fill names a character that never exists and is never selected; the real
// picture is fill 2. Players have always been given shapes in this form.
constexpr uint16_t kPlaceholderBitmapId = 65535;
constexpr int32_t kPlaceholderBitmapScale = 10 * kUnitScale;

int32_t truncated(double x) { return static_cast<int32_t>(x); }

}  // namespace

StyledCharacter::StyledCharacter(int xmin, int ymin, int xmax, int ymax) : bounds(xmin, ymin, xmax, ymax) {}

StyledCharacter::~StyledCharacter() = default;

bool StyledCharacter::hasMatrix() const {
  return translateX != 0 || translateY != 0 || rotation != 0 || scaleX != kUnitScale || scaleY != kUnitScale;
}

std::unique_ptr<SwfMatrix> StyledCharacter::makeMatrix() const {
  const double cx = truncated((static_cast<double>(bounds.xMin) + bounds.xMax) * 0.5);
  const double cy = truncated((static_cast<double>(bounds.yMin) + bounds.yMax) * 0.5);
  const float sx = static_cast<float>(scaleX / 65536.0);
  const float sy = static_cast<float>(scaleY / 65536.0);
  const double angle = rotation / 65536.0 * std::numbers::pi / 180.0;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // Rotating about the centre: the translation takes back how far the centre moved.
  const float shiftX = static_cast<float>(c * cx - s * cy - cx);
  const float shiftY = static_cast<float>(c * cy + s * cx - cy);
  return std::make_unique<SwfMatrix>(
      true, truncated(static_cast<float>(sx * c) * 65536.0), truncated(static_cast<float>(sy * c) * 65536.0),
      true, truncated(static_cast<float>(sx * s) * 65536.0),
      truncated(static_cast<float>(-(sy * s)) * 65536.0), translateX - truncated(sx * shiftX),
      translateY - truncated(sy * shiftY));
}

uint16_t StyledCharacter::setBitmap(int widthPx, int heightPx, std::span<const uint8_t> jpeg) {
  defined = false;
  fillKind = FillKind::Bitmap;
  bitmapWidth = widthPx;
  bitmapHeight = heightPx;
  jpegLength = static_cast<int>(jpeg.size());
  bitmapTag_ = std::make_unique<DefineBitsJPEG2Tag>(jpeg);
  bitmapId_ = bitmapTag_->characterId();
  return bitmapId_;
}

void StyledCharacter::setColour(uint32_t colour) {
  defined = false;
  fillColour = colour;
}

void StyledCharacter::addStyles(MovieFrame& frame, DefineShape3Tag& shape) {
  switch (fillKind) {
    case FillKind::Bitmap: {
      // After a redefinition without a new picture the bitmap is already in an earlier frame;
      // the fill still names it.
      if (bitmapTag_) frame.append(std::move(bitmapTag_));
      // One bitmap pixel spans the rectangle's width (plus the one-twip outline) over its pixels.
      const int64_t spanX = int64_t{bounds.xMax} - bounds.xMin + 1;
      const int64_t spanY = int64_t{bounds.yMax} - bounds.yMin + 1;
      const int64_t w = bitmapWidth > 0 ? bitmapWidth : 1;
      const int64_t h = bitmapHeight > 0 ? bitmapHeight : 1;
      shape.addFillStyle(std::make_unique<BitmapFillStyle>(
          false, kPlaceholderBitmapId,
          SwfMatrix(true, kPlaceholderBitmapScale, kPlaceholderBitmapScale, false, 0, 0, 0, 0)));
      fillStyleIndex = shape.addFillStyle(std::make_unique<BitmapFillStyle>(
          false, bitmapId_,
          SwfMatrix(true, static_cast<int32_t>(spanX * kUnitScale / w),
                    static_cast<int32_t>(spanY * kUnitScale / h), false, 0, 0, bounds.xMin, bounds.yMin)));
      break;
    }
    case FillKind::Solid:
      fillStyleIndex = shape.addFillStyle(std::make_unique<SolidFillStyle>(SwfColor(fillColour)));
      break;
    case FillKind::LinearGradient:
    case FillKind::RadialGradient:
      fillStyleIndex = shape.addFillStyle(std::make_unique<GradientFillStyle>(
          fillKind == FillKind::LinearGradient, gradientMatrix,
          gradient ? std::move(gradient) : std::make_unique<RecordList>()));
      break;
  }
  if (lineWidth > 0)
    lineStyleIndex = shape.addLineStyle(static_cast<uint16_t>(lineWidth), SwfColor(lineColour));
  shape.finishStyles();
}

}  // namespace quillon
