/*
 * Writes a movie holding only the banner, reads it back and checks the bytes of its tags, so the
 * drawing code and the SWF writer are tested together. Bits decodes the fields that do not fall on
 * byte borders. The last test leaves the file out and checks the glyph table directly, including
 * that its advances add up to the width the text's bounds declare.
 */
#include "convert/Banner.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/BannerFont.h"
#include "movie/Movie.h"
#include "support/MovieStructure.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

/// Reads SWF bit fields, most significant bit first.
struct Bits {
  // Held by reference, so the tag body must outlive the reader.
  const std::vector<uint8_t>& bytes;
  size_t bit = 0;
  uint32_t u(unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i, ++bit) v = v << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
    return v;
  }
  // Extends the sign by setting every bit above the field: with n = 5, 11111 becomes -1 and 01111
  // stays 15. A width of 0 gives 0 without shifting by -1, and n must stay below 32, as a five-bit
  // size field ensures.
  int32_t s(unsigned n) {
    uint32_t v = u(n);
    return n && (v >> (n - 1)) ? static_cast<int32_t>(v | ~((1u << n) - 1)) : static_cast<int32_t>(v);
  }
};

struct BannerFile {
  test::SwfView swf;
  explicit BannerFile(float scale) {
    test::TempDir dir;
    Movie movie;
    addBanner(movie.frame(0), scale);
    const std::string path = dir.file("banner.swf");
    EXPECT_TRUE(movie.write(path));
    swf = test::readMovie(path);
  }
  // Answers the first tag with this code. On a miss it records a failure and returns a static
  // empty view, so the reference stays valid.
  const test::SwfTagView& tag(uint16_t code) const {
    for (const auto& t : swf.tags)
      if (t.code == code) return t;
    static test::SwfTagView none;
    ADD_FAILURE() << "no tag " << code;
    return none;
  }
};

TEST(Banner, DefinesItsFontThenTheTextAdvancing6400Units) {
  BannerFile file(1.0f);
  ASSERT_TRUE(file.swf.valid) << file.swf.error;
  std::vector<uint16_t> codes;
  for (const auto& t : file.swf.tags) codes.push_back(t.code);
  // In order: DefineFont, DefineText2, PlaceObject2, ShowFrame and End.
  EXPECT_EQ(codes, (std::vector<uint16_t>{10, 33, 26, 1, 0}));

  // One glyph per distinct letter plus the space: the offset table has nine entries.
  const auto& font = file.tag(10).body;
  // After the two-byte font id, the first offset equals the byte length of the offset table
  // itself: 2 bytes × 9 glyphs = 18.
  EXPECT_EQ(font[2] | font[3] << 8, 2 * 9);

  // The text's bounds are the sum of its advances, one em high.
  Bits text{file.tag(33).body, 16};
  unsigned nbits = text.u(5);
  EXPECT_EQ(text.s(nbits), 0);
  EXPECT_EQ(text.s(nbits), 6400);
  EXPECT_EQ(text.s(nbits), 0);
  EXPECT_EQ(text.s(nbits), 1024);
}

TEST(Banner, ScaleFollowsThePictureWidth) {
  struct Case {
    int widthPx;
    int fixed;  // 16.16, 0 when the placement carries no matrix
  };
  // The expected values are width / 600 in 16.16, cut off rather than rounded: 320 / 600 × 65536 =
  // 34952.53 gives 34952.
  for (Case c : {Case{600, 0}, Case{320, 34952}, Case{640, 69905}, Case{720, 78643}}) {
    SCOPED_TRACE(c.widthPx);
    BannerFile file(static_cast<float>(c.widthPx) * 0.0016666667f);
    const auto& place = file.tag(26).body;
    if (c.fixed == 0) {
      EXPECT_EQ(place[0] & 0x04, 0) << "scale 1.0 needs no matrix";
      continue;
    }
    ASSERT_EQ(place[0] & 0x04, 0x04);
    Bits m{place, 5 * 8};  // flags, depth, character id
    ASSERT_EQ(m.u(1), 1u) << "has scale";
    unsigned n = m.u(5);
    EXPECT_EQ(m.s(n), c.fixed);
    EXPECT_EQ(m.s(n), c.fixed);
  }
}

TEST(BannerFont, GlyphsKeepTheLetterBox) {
  int total = 0;
  for (const BannerGlyph& g : bannerGlyphs()) {
    SCOPED_TRACE(std::string(1, g.code));
    EXPECT_EQ(g.advance % 100, 0);
    EXPECT_GE(g.advance, 500);
    EXPECT_LE(g.advance, 900);
    for (GlyphPoint p : g.outline) {
      EXPECT_GE(p.x, 0);
      EXPECT_LT(p.x, g.advance) << "stays inside its advance";
      EXPECT_GE(p.y, 200);
      EXPECT_LE(p.y, 800);
    }
  }
  // Repeated letters count each time they occur, and a letter without a glyph would leave the sum
  // short.
  for (char c : std::string(kBannerText))
    for (const BannerGlyph& g : bannerGlyphs())
      if (g.code == c) total += g.advance;
  EXPECT_EQ(total, 6400);
}

}  // namespace
}  // namespace quillon
