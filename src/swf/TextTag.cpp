#include "swf/TextTag.h"

#include <algorithm>

namespace quillon {
namespace {

uint32_t bit(bool flag) { return flag ? 1 : 0; }

uint16_t low16(Twips t) { return static_cast<uint16_t>(t.value()); }

}  // namespace

TextStyleRecord::TextStyleRecord(TextStyleFields fields) : fields_(std::move(fields)) {
  if (fields_.colour) fields_.colour->hasAlpha = true;  // DefineText2 colours are RGBA
}

void TextStyleRecord::write(SwfBuffer& out, unsigned, unsigned) const {
  const TextStyleFields& f = fields_;
  out.writeBits(1, 1);  // style record
  out.writeBits(0, 3);
  out.writeBits(bit(f.font.has_value()), 1);
  out.writeBits(bit(f.colour.has_value()), 1);
  out.writeBits(bit(f.yOffset.has_value()), 1);
  out.writeBits(bit(f.xOffset.has_value()), 1);
  if (f.font) out.writeU16(f.font->id.value());
  if (f.colour) f.colour->write(out);
  if (f.xOffset) out.writeU16(low16(*f.xOffset));
  if (f.yOffset) out.writeU16(low16(*f.yOffset));
  if (f.font) out.writeU16(low16(f.font->height));
}

bool GlyphRecord::addGlyph(uint16_t glyphIndex, Twips advance) {
  if (entries_.size() >= kMaxGlyphs) return false;
  entries_.push_back({glyphIndex, static_cast<int16_t>(advance.value())});
  return true;
}

unsigned GlyphRecord::advanceBits() const {
  unsigned bits = 0;
  for (const Entry& e : entries_) bits = std::max(bits, bitsNeeded(static_cast<uint16_t>(e.advance), 1));
  return bits;
}

unsigned GlyphRecord::glyphBits() const {
  unsigned bits = 0;
  for (const Entry& e : entries_) bits = std::max(bits, bitsNeeded(e.glyphIndex, 1));
  return bits;
}

void GlyphRecord::write(SwfBuffer& out, unsigned glyphBits, unsigned advanceBits) const {
  out.writeBits(0, 1);  // glyph record
  out.writeBits(static_cast<uint32_t>(entries_.size()), 7);
  for (const Entry& e : entries_) {
    out.writeBits(e.glyphIndex, glyphBits);
    out.writeBits(static_cast<uint32_t>(static_cast<int32_t>(e.advance)), advanceBits);
  }
}

DefineText2Tag::DefineText2Tag(CharacterId id, SwfRect bounds, SwfMatrix matrix)
    : characterId_(id), bounds_(bounds), matrix_(matrix) {}

DefineText2Tag::~DefineText2Tag() = default;

void DefineText2Tag::addRecord(std::unique_ptr<TextRecord> record) { records_.push_back(std::move(record)); }

void DefineText2Tag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeU16(characterId_.value());
  bounds_.write(body);
  matrix_.write(body);
  unsigned glyphBits = 0;
  unsigned advanceBits = 0;
  for (const auto& r : records_) {
    glyphBits = std::max(glyphBits, r->glyphBits());
    advanceBits = std::max(advanceBits, r->advanceBits());
  }
  body.writeByte(glyphBits);
  body.writeByte(advanceBits);
  // Every record ends on a byte boundary. A style record always does, and a lone glyph run is
  // followed by the final padding anyway; between several runs the padding lets readers of the
  // later layout, whose text records are byte-aligned, read the same text.
  for (const auto& r : records_) {
    r->write(body, glyphBits, advanceBits);
    body.alignToByte();
  }
  body.writeByte(0);  // end of records
  out.writeTagHeader(TagCode::DefineText2, body.length(), &body);
}

}  // namespace quillon
