#include "movie/StyledCharacter.h"

#include <cmath>
#include <numbers>

#include "movie/MovieFrame.h"
#include "swf/BitmapTag.h"
#include "swf/ShapeTag.h"

namespace quillon {
namespace {

// The first bitmap fill names a character that never exists and is never selected; the real
// picture is fill 2. Players have always been given shapes in this form.
constexpr CharacterId kPlaceholderBitmapId{65535};
constexpr Fixed16_16 kPlaceholderBitmapScale = Fixed16_16::fromRaw(10 * Fixed16_16::one().raw());

int32_t truncated(double x) { return static_cast<int32_t>(x); }

// How many 16.16 units of bitmap scale stretch `pixels` over `span`; a picture without pixels
// counts as one pixel wide.
Fixed16_16 bitmapScale(int64_t span, Pixels pixels) {
  const int64_t count = pixels.value() > 0 ? pixels.value() : 1;
  return Fixed16_16::fromRaw(static_cast<int32_t>(span * Fixed16_16::one().raw() / count));
}

}  // namespace

StyledCharacter::StyledCharacter(Twips xmin, Twips ymin, Twips xmax, Twips ymax)
    : bounds(xmin, ymin, xmax, ymax) {}

StyledCharacter::~StyledCharacter() = default;

bool StyledCharacter::hasMatrix() const {
  return translateX != Twips() || translateY != Twips() || rotation != Fixed16_16() ||
         scaleX != Fixed16_16::one() || scaleY != Fixed16_16::one();
}

std::unique_ptr<SwfMatrix> StyledCharacter::makeMatrix() const {
  const double cx = truncated((static_cast<double>(bounds.xMin.value()) + bounds.xMax.value()) * 0.5);
  const double cy = truncated((static_cast<double>(bounds.yMin.value()) + bounds.yMax.value()) * 0.5);
  const float sx = static_cast<float>(scaleX.toDouble());
  const float sy = static_cast<float>(scaleY.toDouble());
  const double angle = rotation.toDouble() * std::numbers::pi / 180.0;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // Rotating about the centre: the translation takes back how far the centre moved.
  const float shiftX = static_cast<float>(c * cx - s * cy - cx);
  const float shiftY = static_cast<float>(c * cy + s * cx - cy);
  // Both terms are always written, also without a rotation.
  return std::make_unique<SwfMatrix>(SwfMatrix{
      .scale = SwfMatrix::Scale{Fixed16_16::truncated(static_cast<float>(sx * c)),
                                Fixed16_16::truncated(static_cast<float>(sy * c))},
      .rotateSkew = SwfMatrix::RotateSkew{Fixed16_16::truncated(static_cast<float>(sx * s)),
                                          Fixed16_16::truncated(static_cast<float>(-(sy * s)))},
      .translateX = translateX - Twips(truncated(sx * shiftX)),
      .translateY = translateY - Twips(truncated(sy * shiftY)),
  });
}

CharacterId StyledCharacter::setBitmap(CharacterIdCounter& ids, Pixels width, Pixels height,
                                       std::span<const uint8_t> jpeg) {
  defined = false;
  fillKind = FillKind::Bitmap;
  bitmapWidth = width;
  bitmapHeight = height;
  jpegLength = static_cast<int>(jpeg.size());
  bitmapTag_ = std::make_unique<DefineBitsJPEG2Tag>(ids.next(), jpeg);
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
      const int64_t spanX = int64_t{bounds.xMax.value()} - bounds.xMin.value() + 1;
      const int64_t spanY = int64_t{bounds.yMax.value()} - bounds.yMin.value() + 1;
      shape.addFillStyle(std::make_unique<BitmapFillStyle>(
          BitmapFillMode::Clipped, kPlaceholderBitmapId,
          SwfMatrix{.scale = SwfMatrix::Scale{kPlaceholderBitmapScale, kPlaceholderBitmapScale}}));
      fillStyleIndex = shape.addFillStyle(std::make_unique<BitmapFillStyle>(
          BitmapFillMode::Clipped, bitmapId_,
          SwfMatrix{
              .scale = SwfMatrix::Scale{bitmapScale(spanX, bitmapWidth), bitmapScale(spanY, bitmapHeight)},
              .translateX = bounds.xMin,
              .translateY = bounds.yMin}));
      break;
    }
    case FillKind::Solid:
      fillStyleIndex = shape.addFillStyle(std::make_unique<SolidFillStyle>(SwfColor(fillColour)));
      break;
    case FillKind::LinearGradient:
    case FillKind::RadialGradient:
      fillStyleIndex = shape.addFillStyle(std::make_unique<GradientFillStyle>(
          fillKind == FillKind::LinearGradient ? GradientShape::Linear : GradientShape::Radial,
          gradientMatrix, gradient ? std::move(gradient) : std::make_unique<RecordList>()));
      break;
  }
  if (lineWidth > Twips()) lineStyleIndex = shape.addLineStyle(lineWidth, SwfColor(lineColour));
  shape.finishStyles();
}

}  // namespace quillon
