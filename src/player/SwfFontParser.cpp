/*
 * Splits a font tag into glyph shapes by means of the offset table at its start. Damage in one
 * glyph refuses the whole font, so nothing partial reaches the dictionary.
 */
#include "player/SwfShapeParser.h"
#include "player/SwfTagParsers.h"

namespace quillon::swfparse {
namespace {

bool parseFont(std::span<const uint8_t> body, SwfFont& font) {
  SwfBitReader r(body);
  uint16_t firstOffset = r.u16();
  if (!r.ok() || firstOffset % 2 != 0 || firstOffset > r.remaining()) return false;
  // The first offset is also the table's size, at two bytes an entry: 6 means three glyphs, with
  // two more offsets to read. Zero gives a font without glyphs.
  size_t count = firstOffset / 2;
  // Offsets count from the start of the table, which is the start of the body.
  std::vector<size_t> offsets{firstOffset};
  for (size_t i = 1; i < count; ++i) offsets.push_back(r.u16());
  if (!r.ok()) return false;
  for (size_t i = 0; i < count; ++i) {
    size_t end = i + 1 < count ? offsets[i + 1] : body.size();
    // Offsets must not descend, or the length below would wrap. A separate reader keeps a glyph
    // from running into the next one.
    if (offsets[i] > end || end > body.size()) return false;
    SwfBitReader g(body.subspan(offsets[i], end - offsets[i]));
    SwfShape glyph;
    unsigned fillBits = g.ubits(4);
    unsigned lineBits = g.ubits(4);
    if (!readShapeRecords(g, glyph, 1, fillBits, lineBits, true)) return false;
    font.glyphs.push_back(std::move(glyph));
  }
  return true;
}

}  // namespace

bool readDefineFont(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  uint16_t id = r.u16();
  SwfFont font;
  if (!r.ok() || !parseFont(r.rest(), font)) return false;
  builder.define(id, std::move(font));
  return true;
}

}  // namespace quillon::swfparse
