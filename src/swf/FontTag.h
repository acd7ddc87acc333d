#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/ShapeRecords.h"
#include "swf/SwfTag.h"

namespace quillon {

/// The SHAPE of one glyph: index widths and outline records, without styles of its own.
class GlyphShape {
 public:
  GlyphShape() = default;
  GlyphShape(const GlyphShape&) = delete;
  GlyphShape& operator=(const GlyphShape&) = delete;

  void addRecord(std::unique_ptr<ShapeRecord> record);
  /// The index widths of the font the glyph goes into; applies to every record, also later ones.
  void setBits(unsigned fillBits, unsigned lineBits);
  /// Adds no alignment of its own: the final EndShapeRecord aligns the stream.
  void write(SwfBuffer& out) const;

 private:
  unsigned fillBits_ = 0;
  unsigned lineBits_ = 0;
  std::vector<std::unique_ptr<ShapeRecord>> records_;
};

/// A font as glyph outlines; glyph i of the tag has glyph index i. Offsets are 16-bit, so the
/// offset table and the glyphs together stay below 64 KiB. A font without glyphs is written as
/// its id alone (an empty offset table).
class DefineFontTag final : public SwfDefinitionTag {
 public:
  explicit DefineFontTag(CharacterId id);
  ~DefineFontTag() override;

  /// Glyphs are drawn with fill style 1 and no line style.
  void addGlyph(std::unique_ptr<GlyphShape> glyph);
  [[nodiscard]] size_t glyphCount() const { return glyphs_.size(); }

  [[nodiscard]] CharacterId characterId() const override { return characterId_; }
  void write(SwfBuffer& out) const override;

 private:
  CharacterId characterId_;
  std::vector<std::unique_ptr<GlyphShape>> glyphs_;
};

}  // namespace quillon
