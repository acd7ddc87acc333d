/*
 * Serialises a font by writing its glyphs into a scratch buffer first, since their sizes determine
 * the offset table that precedes them in the tag. Index widths travel from the font to each glyph
 * and on to its records, and are in place before any record is written. The finished body is then
 * handed over with its length for the tag header.
 */
#include "swf/FontTag.h"

#include <cassert>

namespace quillon {
namespace {

// One bit is enough for fill index 1; at width 0 a line index takes no space in the stream.
constexpr unsigned kGlyphFillBits = 1;
constexpr unsigned kGlyphLineBits = 0;

}  // namespace

void GlyphShape::addRecord(std::unique_ptr<ShapeRecord> record) {
  record->setFillBits(fillBits_);
  record->setLineBits(lineBits_);
  records_.push_back(std::move(record));
}

void GlyphShape::setBits(unsigned fillBits, unsigned lineBits) {
  fillBits_ = fillBits;
  lineBits_ = lineBits;
  for (const auto& r : records_) {
    r->setFillBits(fillBits);
    r->setLineBits(lineBits);
  }
}

void GlyphShape::write(SwfBuffer& out) const {
  out.writeBits(fillBits_, 4);
  out.writeBits(lineBits_, 4);
  for (const auto& r : records_) r->write(out);
}

DefineFontTag::DefineFontTag(CharacterId id) : characterId_(id) {}

DefineFontTag::~DefineFontTag() = default;

void DefineFontTag::addGlyph(std::unique_ptr<GlyphShape> glyph) {
  glyph->setBits(kGlyphFillBits, kGlyphLineBits);
  glyphs_.push_back(std::move(glyph));
}

void DefineFontTag::write(SwfBuffer& out) const {
  // Offsets count from the start of the offset table, which holds one 16-bit entry per glyph.
  const uint64_t tableBytes = 2 * glyphs_.size();
  SwfBuffer glyphBytes;
  std::vector<uint64_t> offsets;
  offsets.reserve(glyphs_.size());
  for (const auto& glyph : glyphs_) {
    // With two glyphs the table takes 4 bytes, so the first offset is 4; if that glyph fills 10
    // bytes, the second is 14. length() ignores pending bits, so this relies on each glyph ending
    // aligned.
    offsets.push_back(tableBytes + glyphBytes.length());
    glyph->write(glyphBytes);
  }
  assert((offsets.empty() || offsets.back() <= 0xFFFF) && "glyph offsets are 16-bit");

  SwfBuffer body;
  body.writeU16(characterId_.value());
  for (uint64_t offset : offsets) body.writeU16(static_cast<uint32_t>(offset));
  body.append(glyphBytes);
  out.writeTagHeader(TagCode::DefineFont, body.length(), &body);
}

}  // namespace quillon
