#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MovieTestUtil.h"
#include "movie/BitmapCharacter.h"
#include "movie/FontCharacter.h"
#include "movie/Movie.h"
#include "movie/ShapeCharacter.h"
#include "movie/TextCharacter.h"
#include "swf/BitmapTag.h"
#include "swf/ControlTags.h"
#include "swf/FontTag.h"
#include "swf/ShapeTag.h"
#include "swf/TextTag.h"

namespace quillon::test {
namespace {

constexpr int kDefineFont = 10, kDefineText2 = 33, kPlaceObject2 = 26, kDefineShape3 = 32;

class CharactersTest : public ::testing::Test {
 protected:
  void SetUp() override { resetCharacterIds(); }
};

TEST_F(CharactersTest, BitmapCharacterIsAClippedBitmapRectangle) {
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9};
  Movie movie;
  BitmapCharacter picture(0, 0, 6400, 4800, 320, 240, jpeg);
  MovieFrame& frame = movie.frame(0);
  frame.add(picture);
  ASSERT_EQ(frame.tags().size(), 3u);
  EXPECT_EQ(picture.id, 2);

  // The expected tags, built from the format layer with the numbers worked out by hand.
  resetCharacterIds();
  const DefineBitsJPEG2Tag bitmap(jpeg);
  DefineShape3Tag shape(SwfRect(0, 0, 6400, 4800));
  shape.addFillStyle(
      std::make_unique<BitmapFillStyle>(false, 65535, SwfMatrix(true, 655360, 655360, false, 0, 0, 0, 0)));
  shape.addFillStyle(
      std::make_unique<BitmapFillStyle>(false, 1, SwfMatrix(true, 1310924, 1310993, false, 0, 0, 0, 0)));
  shape.finishStyles();
  shape.addRecord(std::make_unique<StyleChangeRecord>(false, true, true, false, true, 0, 0, 0, 2, 1));
  shape.addRecord(std::make_unique<StraightEdgeRecord>(6401, 0));
  shape.addRecord(std::make_unique<StraightEdgeRecord>(0, 4801));
  shape.addRecord(std::make_unique<StraightEdgeRecord>(-6401, 0));
  shape.addRecord(std::make_unique<StraightEdgeRecord>(0, -4801));
  shape.addRecord(std::make_unique<EndShapeRecord>());

  EXPECT_EQ(hexOf(*frame.tags()[0]), hexOf(bitmap));
  EXPECT_EQ(hexOf(*frame.tags()[1]), hexOf(shape));
  EXPECT_EQ(hexOf(*frame.tags()[2]), hex("85 06 02 01 00 02 00"));  // no matrix
}

TEST_F(CharactersTest, ShapeCharacterWithDefaultStyles) {
  Movie movie;
  ShapeCharacter outline(10, 20);
  outline.addLine(100, 0);
  outline.addCurve(0, 50, -50, 50);
  movie.frame(0).add(outline);

  resetCharacterIds();
  DefineShape3Tag shape(SwfRect(10, 20, 110, 120));
  shape.addFillStyle(std::make_unique<SolidFillStyle>(SwfColor(255, 255, 255, 255)));
  shape.addLineStyle(20, SwfColor(0, 0, 0, 255));
  shape.finishStyles();
  shape.addRecord(std::make_unique<StyleChangeRecord>(false, true, true, false, true, 10, 20, 0, 1, 1));
  shape.addRecord(std::make_unique<StraightEdgeRecord>(100, 0));
  shape.addRecord(std::make_unique<CurvedEdgeRecord>(0, 50, -50, 50));
  shape.addRecord(std::make_unique<EndShapeRecord>());
  ASSERT_EQ(codesOf(movie.frame(0)), (std::vector<int>{kDefineShape3, kPlaceObject2}));
  EXPECT_EQ(hexOf(*movie.frame(0).tags()[0]), hexOf(shape));
}

TEST_F(CharactersTest, ShapeBoundsFollowTheEndPoints) {
  struct Row {
    const char* name;
    std::function<void(ShapeCharacter&)> draw;
    int x0, y0;
    int xmin, ymin, xmax, ymax;
  };
  const Row rows[] = {
      {"origin only", [](ShapeCharacter&) {}, 5, -5, 5, -5, 5, -5},
      {"two lines",
       [](ShapeCharacter& s) {
         s.addLine(0, 600);
         s.addLine(200, 0);
       },
       0, 200, 0, 200, 200, 800},
      {"curve control points do not count", [](ShapeCharacter& s) { s.addCurve(100, 0, 0, 100); }, 0, 0, 0, 0,
       100, 100},
      {"going back past the origin",
       [](ShapeCharacter& s) {
         s.addLine(-30, 10);
         s.addLine(0, -40);
       },
       0, 0, -30, -30, 0, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ShapeCharacter s(r.x0, r.y0);
    r.draw(s);
    EXPECT_EQ(s.bounds.xMin, r.xmin);
    EXPECT_EQ(s.bounds.yMin, r.ymin);
    EXPECT_EQ(s.bounds.xMax, r.xmax);
    EXPECT_EQ(s.bounds.yMax, r.ymax);
  }
}

TEST_F(CharactersTest, PlacementMatrix) {
  ShapeCharacter s(0, 0);
  s.addLine(200, 100);
  EXPECT_FALSE(s.hasMatrix());

  s.scaleX = s.scaleY = 34952;
  ASSERT_TRUE(s.hasMatrix());
  auto m = s.makeMatrix();
  EXPECT_TRUE(m->hasScale);
  EXPECT_TRUE(m->hasRotate);
  EXPECT_EQ(m->scaleX, 34952);
  EXPECT_EQ(m->scaleY, 34952);
  EXPECT_EQ(m->rotateSkew0, 0);
  EXPECT_EQ(m->rotateSkew1, 0);
  EXPECT_EQ(m->translateX, 0);
  EXPECT_EQ(m->translateY, 0);

  // A quarter turn about the centre of 0..200 x 0..100 keeps the centre where it is.
  s.scaleX = s.scaleY = 0x10000;
  s.rotation = 90 * 0x10000;
  s.translateX = 7;
  m = s.makeMatrix();
  const auto apply = [&](double x, double y) {
    return std::pair{x * m->scaleX / 65536.0 + y * m->rotateSkew1 / 65536.0 + m->translateX,
                     x * m->rotateSkew0 / 65536.0 + y * m->scaleY / 65536.0 + m->translateY};
  };
  const auto [cx, cy] = apply(100, 50);
  EXPECT_NEAR(cx, 107, 1);
  EXPECT_NEAR(cy, 50, 1);
  const auto [px, py] = apply(200, 50);  // the right edge's middle turns to below the centre
  EXPECT_NEAR(px, 107, 1);
  EXPECT_NEAR(py, 150, 1);

  Movie movie;
  movie.frame(0).add(s);
  const SwfTag& place = *movie.frame(0).tags().back();
  // Character and matrix present, depth 1, character 1. The matrix: both scales 0 in 1-bit
  // fields, rotate-skew +1.0 and -1.0 (16.16) in 18-bit fields, the translation (157, -50) twips
  // in 9-bit fields.
  EXPECT_EQ(hexOf(place), hex("8F 06 06 01 00 01 00 84 C9 00 00 C0 00 12 9D E7 00"));
}

TEST_F(CharactersTest, RedefinitionAfterAColourChange) {
  Movie movie;
  ShapeCharacter s(0, 0);
  s.addLine(10, 10);
  movie.frame(0).add(s);
  const int first = s.id;
  s.setColour(0xFF0000FF);
  movie.frame(1).add(s);
  EXPECT_NE(s.id, first);
  EXPECT_EQ(codesOf(movie.frame(1)), (std::vector<int>{kDefineShape3, kPlaceObject2}));
}

/// A font with glyphs for a (advance 900) and b (advance 700), each the triangle outline.
struct TwoGlyphFont {
  TwoGlyphFont() {
    ShapeCharacter triangle(0, 0);
    triangle.addLine(100, 0);
    triangle.addLine(0, 100);
    triangle.addLine(-100, -100);
    font.addGlyph(triangle, 'a', 900);
    font.addGlyph(triangle, 'b', 700);
  }
  FontCharacter font{"test"};
};

TEST_F(CharactersTest, FontLooksUpGlyphsByCode) {
  TwoGlyphFont f;
  EXPECT_EQ(f.font.id, 1);
  EXPECT_EQ(f.font.indexOf('a'), 0);
  EXPECT_EQ(f.font.indexOf('b'), 1);
  EXPECT_EQ(f.font.indexOf('c'), -1);
  EXPECT_EQ(f.font.advanceAt(1), 700);

  Movie movie;
  f.font.emit(movie.frame(0), movie);
  f.font.emit(movie.frame(0), movie);
  ASSERT_EQ(codesOf(movie.frame(0)), (std::vector<int>{kDefineFont}));  // once, never placed
  EXPECT_EQ(hexOf(*movie.frame(0).tags()[0]),
            hex("9C 02 01 00 04 00 0F 00 10 14 27 61 93 65 93 6C E4 E0 00 10 14 27 61 93 65 93 6C E4 E0 00"));
  EXPECT_TRUE(movie.placements().empty());
}

TEST_F(CharactersTest, TextSkipsCharactersWithoutGlyphs) {
  struct Row {
    const char* name;
    std::string text;
    int width;
    std::vector<std::pair<uint16_t, int16_t>> glyphs;
  };
  const Row rows[] = {
      {"two letters", "ab", 1600, {{0, 900}, {1, 700}}},
      {"unknown letter", "acb", 1600, {{0, 900}, {1, 700}}},
      {"nothing known", "xyz", 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    resetCharacterIds();
    TwoGlyphFont f;
    TextCharacter text(r.text, f.font);
    text.setColour(0xFF00FF00);
    EXPECT_EQ(text.bounds.xMin, 0);
    EXPECT_EQ(text.bounds.xMax, r.width);
    EXPECT_EQ(text.bounds.yMax, 1024);
    Movie movie;
    movie.frame(0).add(text);
    ASSERT_EQ(codesOf(movie.frame(0)), (std::vector<int>{kDefineFont, kDefineText2, kPlaceObject2}));

    resetCharacterIds();
    (void)nextCharacterId();  // the font
    DefineText2Tag expected(SwfRect(0, 0, r.width, 1024), SwfMatrix::makeEmpty());
    expected.addRecord(
        std::make_unique<TextStyleRecord>(true, true, false, false, 1, 1024, SwfColor(0, 255, 0, 255), 0, 0));
    auto glyphs = std::make_unique<GlyphRecord>();
    for (auto [index, advance] : r.glyphs) ASSERT_TRUE(glyphs->addGlyph(index, advance));
    expected.addRecord(std::move(glyphs));
    EXPECT_EQ(hexOf(*movie.frame(0).tags()[1]), hexOf(expected));
  }
}

TEST_F(CharactersTest, HighCharacterCodesAreSigned) {
  ShapeCharacter dot(0, 0);
  dot.addLine(10, 0);
  FontCharacter font("high");
  font.addGlyph(dot, 0xE9, 500);  // registered as 233: never found by text
  font.addGlyph(dot, -23, 400);   // the signed 8-bit code of byte E9
  TextCharacter text("\xE9", font);
  EXPECT_EQ(text.bounds.xMax, 400);
}

TEST_F(CharactersTest, LongTextContinuesInFurtherGlyphRecords) {
  TwoGlyphFont f;
  TextCharacter text(std::string(130, 'a'), f.font);
  Movie movie;
  movie.frame(0).add(text);
  resetCharacterIds();
  (void)nextCharacterId();
  DefineText2Tag expected(SwfRect(0, 0, 130 * 900, 1024), SwfMatrix::makeEmpty());
  expected.addRecord(
      std::make_unique<TextStyleRecord>(true, true, false, false, 1, 1024, SwfColor(0xFFFFFFFFu), 0, 0));
  auto first = std::make_unique<GlyphRecord>(), second = std::make_unique<GlyphRecord>();
  for (int i = 0; i < 127; ++i) ASSERT_TRUE(first->addGlyph(0, 900));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(second->addGlyph(0, 900));
  expected.addRecord(std::move(first));
  expected.addRecord(
      std::make_unique<TextStyleRecord>(false, false, false, false, 0, 0, SwfColor(0, 0, 0), 0, 0));
  expected.addRecord(std::move(second));
  const std::string written = hexOf(*movie.frame(0).tags()[1]);
  EXPECT_EQ(written, hexOf(expected));
  // The continuation: a style header without fields (80), then the 3-entry glyph record (03).
  EXPECT_NE(written.find("80 03"), std::string::npos);
}

TEST_F(CharactersTest, TextsSharingAFontDefineItOnce) {
  TwoGlyphFont f;
  TextCharacter one("a", f.font), two("b", f.font);
  Movie movie;
  movie.frame(0).add(one);
  movie.frame(0).add(two);
  EXPECT_EQ(codesOf(movie.frame(0)),
            (std::vector<int>{kDefineFont, kDefineText2, kPlaceObject2, kDefineText2, kPlaceObject2}));
}

}  // namespace
}  // namespace quillon::test
