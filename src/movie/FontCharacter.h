#pragma once

#include <memory>
#include <string>
#include <vector>

#include "movie/Character.h"
#include "swf/SwfValues.h"

namespace quillon {

class DefineFontTag;
class GlyphShape;
class ShapeCharacter;

/// A vector font the movie carries itself: glyph outlines on the 1024-unit em square (y down),
/// each with its character code and advance. It takes its character id from `ids` at
/// construction, is defined by its first emit and never placed.
class FontCharacter final : public Character {
 public:
  FontCharacter(CharacterIdCounter& ids, std::string name);
  ~FontCharacter() override;

  /// Takes the shape's outline only (its styles and transform do not matter); the shape may be
  /// destroyed afterwards. The advance is in font units, which are twips at a text height of 1024.
  /// Glyphs are added before the first emit; later ones are ignored.
  void addGlyph(const ShapeCharacter& shape, int code, Twips advance);
  /// Index of the first glyph with this code, or -1.
  [[nodiscard]] int indexOf(int code) const;
  /// The advance of the glyph at `index` (0 <= index < glyphCount()).
  [[nodiscard]] Twips advanceAt(int index) const;
  [[nodiscard]] int glyphCount() const { return static_cast<int>(glyphs_.size()); }
  [[nodiscard]] const std::string& name() const { return name_; }

  void emit(MovieFrame& frame, Movie& movie) override;

 private:
  struct Glyph {
    std::unique_ptr<GlyphShape> records;  // none once handed to the font tag
    int code;
    Twips advance;
  };
  std::vector<Glyph> glyphs_;
  std::unique_ptr<DefineFontTag> fontTag_;
  std::string name_;  // kept for the developer; not written to the file
};

}  // namespace quillon
