#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "swf/SwfRecords.h"
#include "swf/SwfTag.h"

namespace quillon {

/// One record of a text, in the early layout where style and glyph records are separate.
class TextRecord {
 public:
  virtual ~TextRecord() = default;
  /// Bits this record needs for glyph advances and glyph indices.
  [[nodiscard]] virtual unsigned advanceBits() const = 0;
  [[nodiscard]] virtual unsigned glyphBits() const = 0;
  /// Writes with the widths chosen for the whole text.
  virtual void write(SwfBuffer& out, unsigned glyphBits, unsigned advanceBits) const = 0;

 protected:
  TextRecord() = default;
  TextRecord(const TextRecord&) = delete;
  TextRecord& operator=(const TextRecord&) = delete;
};

/// The font a text style selects and the height its glyphs are drawn at (written in 16 bits).
struct TextFont {
  CharacterId id;
  Twips height;
};

/// What a text style sets for the glyph records that follow, for designated initialisers: each
/// part that is given is written with its flag set. The colour is written as RGBA; the offsets
/// are written in 16 bits.
struct TextStyleFields {
  std::optional<TextFont> font = std::nullopt;
  std::optional<SwfColor> colour = std::nullopt;
  std::optional<Twips> xOffset = std::nullopt;
  std::optional<Twips> yOffset = std::nullopt;
};

class TextStyleRecord final : public TextRecord {
 public:
  /// Without fields it is a bare style header, which changes nothing.
  explicit TextStyleRecord(TextStyleFields fields);
  [[nodiscard]] unsigned advanceBits() const override { return 0; }
  [[nodiscard]] unsigned glyphBits() const override { return 0; }
  void write(SwfBuffer& out, unsigned glyphBits, unsigned advanceBits) const override;

 private:
  TextStyleFields fields_;
};

/// A run of glyphs, each advancing the pen. The count field is 7 bits wide.
class GlyphRecord final : public TextRecord {
 public:
  static constexpr size_t kMaxGlyphs = 127;

  /// Appends an entry; false (and nothing added) when the record is full. The advance keeps its
  /// low 16 bits, the width of the field.
  bool addGlyph(uint16_t glyphIndex, Twips advance);
  [[nodiscard]] size_t count() const { return entries_.size(); }
  /// A negative advance needs 17 bits: it is measured as an unsigned 16-bit value.
  [[nodiscard]] unsigned advanceBits() const override;
  [[nodiscard]] unsigned glyphBits() const override;
  void write(SwfBuffer& out, unsigned glyphBits, unsigned advanceBits) const override;

 private:
  struct Entry {
    uint16_t glyphIndex;
    int16_t advance;
  };
  std::vector<Entry> entries_;
};

/// Glyphs of a font placed with a colour and a height. The font's tag must come first in the file.
/// Records are padded to whole bytes.
class DefineText2Tag final : public SwfDefinitionTag {
 public:
  DefineText2Tag(CharacterId id, SwfRect bounds, SwfMatrix matrix);
  ~DefineText2Tag() override;
  void addRecord(std::unique_ptr<TextRecord> record);

  [[nodiscard]] CharacterId characterId() const override { return characterId_; }
  void write(SwfBuffer& out) const override;

 private:
  CharacterId characterId_;
  SwfRect bounds_;
  SwfMatrix matrix_;
  std::vector<std::unique_ptr<TextRecord>> records_;
};

}  // namespace quillon
