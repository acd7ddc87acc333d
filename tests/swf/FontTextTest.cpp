/*
 * Pins the exact bytes that font and text tags produce. Glyphs and records are built first and
 * handed over to a tag, which then writes its header, tables and bit-packed records in one go. The
 * last test writes glyph records straight to a buffer, so the caller chooses the index and advance
 * widths there.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SwfTestUtil.h"
#include "swf/FontTag.h"
#include "swf/TextTag.h"

namespace quillon::test {
namespace {

// The triangle glyph: move to the origin with fill style 1, three edges, end. 11 bytes.
std::unique_ptr<GlyphShape> triangle() {
  auto glyph = std::make_unique<GlyphShape>();
  glyph->addRecord(std::make_unique<StyleChangeRecord>(
      StyleChangeFields{.moveTo = SwfPoint{Twips(0), Twips(0)}, .fillStyle1 = 1}));
  glyph->addRecord(std::make_unique<StraightEdgeRecord>(Twips(100), Twips(0)));
  glyph->addRecord(std::make_unique<StraightEdgeRecord>(Twips(0), Twips(100)));
  glyph->addRecord(std::make_unique<StraightEdgeRecord>(Twips(-100), Twips(-100)));
  glyph->addRecord(std::make_unique<EndShapeRecord>());
  return glyph;
}

constexpr const char* kTriangle = "10 14 27 61 93 65 93 6C E4 E0 00";

TEST(FontText, FontOffsetsCountFromTheTable) {
  struct Row {
    int glyphs;
    std::string expected;
  };
  // With two glyphs the offset table takes 4 bytes, so the first glyph starts at 4 and the second
  // at 4 + 11 = 15 (0F). The body is 2 + 4 + 22 = 28 bytes, giving the header 0x0280 | 28 =
  // 0x029C.
  const Row rows[] = {
      {0, hex("82 02 01 00")},  // no glyph: just the id
      {1, hex("8F 02 01 00 02 00") + " " + hex(kTriangle)},
      {2, hex("9C 02 01 00 04 00 0F 00") + " " + hex(kTriangle) + " " + hex(kTriangle)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.glyphs);
    DefineFontTag font(CharacterId(1));
    for (int i = 0; i < r.glyphs; ++i) font.addGlyph(triangle());
    EXPECT_EQ(hexOf(font), r.expected);
  }
}

TEST(FontText, TextWithStyleAndGlyphRecords) {
  DefineText2Tag text(CharacterId(2), SwfRect(Twips(0), Twips(0), Twips(100), Twips(1024)),
                      SwfMatrix::makeEmpty());
  text.addRecord(std::make_unique<TextStyleRecord>(TextStyleFields{
      .font = TextFont{CharacterId(1), Twips(1024)},
      .colour = SwfColor(0, 0, 0, 255),
  }));
  auto glyphs = std::make_unique<GlyphRecord>();
  ASSERT_TRUE(glyphs->addGlyph(0, Twips(50)));
  ASSERT_TRUE(glyphs->addGlyph(1, Twips(60)));
  EXPECT_EQ(glyphs->glyphBits(), 2u);
  // The widest advance sets the width: 60 needs six value bits and a sign bit.
  EXPECT_EQ(glyphs->advanceBits(), 7u);
  text.addRecord(std::move(glyphs));
  // The two entries are 00 0110010 and 01 0111100, 18 bits padded to 19 2F 00. The final 00 ends
  // the record list.
  EXPECT_EQ(hexOf(text), hex("5A 08 02 00 60 00 03 20 00 20 00 00 02 07"
                             "8C 01 00 00 00 00 FF 00 04"
                             "02 19 2F 00 00"));
}

// Without a glyph record both width bytes are 00. The all-zero RECT still has 1-bit fields, so its
// 5 + 4 bits pad to 08 00.
TEST(FontText, StyleOnlyTextHasZeroWidths) {
  DefineText2Tag text(CharacterId(1), SwfRect(Twips(0), Twips(0), Twips(0), Twips(0)),
                      SwfMatrix::makeEmpty());
  // An RGB colour is still written as RGBA; offsets come before the height.
  text.addRecord(std::make_unique<TextStyleRecord>(TextStyleFields{
      .font = TextFont{CharacterId(9), Twips(0x0102)},
      .colour = SwfColor(1, 2, 3),
      .xOffset = Twips(-2),
      .yOffset = Twips(5),
  }));
  EXPECT_EQ(hexOf(text), hex("55 08 01 00 08 00 00 00 00"
                             "8F 09 00 01 02 03 FF FE FF 05 00 02 01"
                             "00"));
}

TEST(FontText, GlyphRecordLimitsAndNegativeAdvances) {
  GlyphRecord full;
  // The count shares its byte with the record type bit, which leaves seven bits: 127 at most.
  for (int i = 0; i < 127; ++i) ASSERT_TRUE(full.addGlyph(0, Twips(0)));
  EXPECT_FALSE(full.addGlyph(0, Twips(0)));
  SwfBuffer b;
  full.write(b, 0, 0);
  EXPECT_EQ(hexOf(b), hex("7F"));  // glyph record, count 127, zero-width entries

  GlyphRecord back;
  ASSERT_TRUE(back.addGlyph(3, Twips(-1)));
  // A negative advance takes the full 17 bits, however small it is.
  EXPECT_EQ(back.advanceBits(), 17u);
  SwfBuffer c;
  back.write(c, 2, 17);
  c.alignToByte();
  // 0 | 0000001 | 11 | 1 1111 1111 1111 1111
  EXPECT_EQ(hexOf(c), hex("01 FF FF E0"));
}

}  // namespace
}  // namespace quillon::test
