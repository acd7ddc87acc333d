/*
 * Reads the body of a DefineText or DefineText2 tag into an SwfText and hands it to the movie
 * builder under the tag's id. Style records update a running style, and glyph records copy that
 * style into a new run. A glyph count of 0 ends the list, and a body that fails to parse defines
 * nothing.
 */
#include <algorithm>

#include "player/SwfRecordParser.h"
#include "player/SwfTagParsers.h"

namespace quillon::swfparse {
namespace {

bool parseText(SwfBitReader& r, bool withAlpha, SwfText& text) {
  text.bounds = readRect(r);
  text.matrix = readMatrix(r);
  unsigned glyphBits = r.u8();
  unsigned advanceBits = r.u8();
  if (glyphBits > 32 || advanceBits > 32) return false;
  SwfTextRun style;
  for (;;) {
    if (!r.ok()) return false;
    if (r.ubits(1) == 1) {
      r.ubits(3);
      bool hasFont = r.ubits(1) != 0;
      bool hasColor = r.ubits(1) != 0;
      bool hasY = r.ubits(1) != 0;
      bool hasX = r.ubits(1) != 0;
      // The values do not follow the order of their flags: x comes before y, and the height comes
      // last although the font flag announces it.
      if (hasFont) style.fontId = r.u16();
      if (hasColor) style.color = readColor(r, withAlpha);
      if (hasX) style.x = r.s16();
      if (hasY) style.y = r.s16();
      if (hasFont) style.height = r.u16();
      continue;
    }
    unsigned count = r.ubits(7);
    if (count == 0) return r.ok();
    // The run keeps the pen position from before its glyphs, while style.x moves on. From x 100
    // with advances 40 and 60, the run stays at 100 and a following run without its own x begins
    // at 200.
    SwfTextRun run = style;
    run.glyphs.clear();
    for (unsigned i = 0; i < count; ++i) {
      SwfGlyphEntry entry;
      entry.index = r.ubits(glyphBits);
      entry.advance = r.sbits(advanceBits);
      // The pen saturates: a damaged record's advances could otherwise run past the int range.
      style.x =
          static_cast<int32_t>(std::clamp<int64_t>(int64_t{style.x} + entry.advance, INT32_MIN, INT32_MAX));
      run.glyphs.push_back(entry);
    }
    // Glyph entries are packed in bits, but records start on whole bytes: three entries of 5 + 6
    // bits take 33 bits, so 7 are skipped.
    r.align();
    if (!r.ok()) return false;
    text.runs.push_back(std::move(run));
  }
}

}  // namespace

bool readDefineText(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  uint16_t id = r.u16();
  SwfText text;
  if (!parseText(r, code == TagCode::DefineText2, text)) return false;
  builder.define(id, std::move(text));
  return true;
}

}  // namespace quillon::swfparse
