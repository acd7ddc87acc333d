#pragma once

#include <string>

#include "movie/StyledCharacter.h"

namespace quillon {

class FontCharacter;

/// A string set in a FontCharacter at a height of 1024 twips (one font unit per twip), starting
/// at x = 0 on the baseline y = 0, coloured by setColour and placed with the usual transform.
/// Characters the font has no glyph for are left out. The font must outlive every emit.
class TextCharacter final : public StyledCharacter {
 public:
  TextCharacter(std::string text, FontCharacter& font);
  void emit(MovieFrame& frame, Movie& movie) override;

  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
  FontCharacter& font_;
};

}  // namespace quillon
