#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "movie/Character.h"
#include "swf/FillStyles.h"
#include "swf/SwfRecords.h"

namespace quillon {

class DefineBitsJPEG2Tag;
class DefineShape3Tag;

enum class FillKind { Solid = 1, LinearGradient = 2, RadialGradient = 3, Bitmap = 4 };

/// A character drawn as a DefineShape3: bounds, outline style, fill and placement transform.
/// Colours are 0xAABBGGRR (red in the low byte).
class StyledCharacter : public Character {
 public:
  StyledCharacter(Twips xmin, Twips ymin, Twips xmax, Twips ymax);
  ~StyledCharacter() override;

  /// True when the placement is translated, rotated or scaled.
  [[nodiscard]] bool hasMatrix() const override;
  /// Scale, rotation about the centre of the bounds, then the translation.
  [[nodiscard]] std::unique_ptr<SwfMatrix> makeMatrix() const override;

  /// Fills the shape with a JPEG picture of width × height pixels and answers the bitmap's
  /// character id, taken from `ids` now, before the shape takes its own. The bytes are not copied:
  /// they must stay valid and unchanged until the movie they go into has been written.
  CharacterId setBitmap(CharacterIdCounter& ids, Pixels width, Pixels height, std::span<const uint8_t> jpeg);
  /// Solid fill colour (the text colour for texts); the next emit defines the character anew.
  void setColour(uint32_t colour);

  SwfRect bounds;
  Twips lineWidth{20};  ///< 0 or less draws no outline
  uint32_t lineColour = 0xFF000000;
  int lineStyleIndex = 1;
  int fillStyleIndex = 1;
  Twips translateX;
  Twips translateY;
  Fixed16_16 rotation;  ///< degrees
  Fixed16_16 scaleX = Fixed16_16::one();
  Fixed16_16 scaleY = Fixed16_16::one();
  FillKind fillKind = FillKind::Solid;
  uint32_t fillColour = 0xFFFFFFFF;
  Pixels bitmapWidth;
  Pixels bitmapHeight;
  int jpegLength = 0;
  SwfMatrix gradientMatrix;
  std::unique_ptr<RecordList> gradient = std::make_unique<RecordList>();

 protected:
  /// Adds the fill and line styles to `shape` and finishes them; a bitmap fill first hands its
  /// DefineBitsJPEG2 to the frame, so that it precedes the shape.
  void addStyles(MovieFrame& frame, DefineShape3Tag& shape);

 private:
  std::unique_ptr<DefineBitsJPEG2Tag> bitmapTag_;
  CharacterId bitmapId_;
};

}  // namespace quillon
