/*
 * Checks the tags that shapes, bitmaps, fonts and texts put into a movie's frames. Most tests add
 * characters to a MovieFrame and compare its tags, as hex or as a list of codes, with tags built
 * by hand from the format layer or with literal bytes. Movie and characters draw ids from one
 * counter, which is reset before the hand-built tags are made; those must then draw their ids in
 * the order the movie did. Bounds, matrices and glyph lookups are also read straight from the
 * characters.
 */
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

// SWF tag codes as codesOf lists them for a frame. Their order counts too, since a definition has
// to come before the placement that uses it.
constexpr int kDefineFont = 10, kDefineText2 = 33, kPlaceObject2 = 26, kDefineShape3 = 32;

SwfRect rect(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
  return SwfRect(Twips(xMin), Twips(yMin), Twips(xMax), Twips(yMax));
}

// Edges are relative to the pen, so a closed outline needs deltas that add up to zero.
std::unique_ptr<StraightEdgeRecord> line(int32_t dx, int32_t dy) {
  return std::make_unique<StraightEdgeRecord>(Twips(dx), Twips(dy));
}

// Holds no state: the tests that number characters make their own counter, so ids begin at 1 in
// each of them.
class CharactersTest : public ::testing::Test {
 protected:
  void SetUp() override {}
};

TEST_F(CharactersTest, BitmapCharacterIsAClippedBitmapRectangle) {
  CharacterIdCounter ids;
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9};
  Movie movie(ids);
  BitmapCharacter picture(ids, Twips(0), Twips(0), Twips(6400), Twips(4800), Pixels(320), Pixels(240), jpeg);
  MovieFrame& frame = movie.frame(0);
  frame.add(picture);
  // One picture becomes three tags: the JPEG definition, a shape filled with it, and the placement
  // of that shape.
  ASSERT_EQ(frame.tags().size(), 3u);
  // The JPEG took id 1, so the id the character reports, and the one that is placed, is the
  // shape's.
  EXPECT_EQ(picture.id, CharacterId(2));

  // The expected tags, built from the format layer with the numbers worked out by hand.
  ids.reset();
  const DefineBitsJPEG2Tag bitmap(ids.next(), jpeg);
  DefineShape3Tag shape(ids.next(), rect(0, 0, 6400, 4800));
  const auto scale = [](int32_t x, int32_t y) {
    return SwfMatrix{.scale = SwfMatrix::Scale{Fixed16_16::fromRaw(x), Fixed16_16::fromRaw(y)}};
  };
  // The first fill names bitmap 65535 at a raw 16.16 scale of 655360 / 65536 = 10. The outline
  // does not select it, but it takes number 1, which makes the picture's own fill number 2.
  shape.addFillStyle(
      std::make_unique<BitmapFillStyle>(BitmapFillMode::Clipped, CharacterId(65535), scale(655360, 655360)));
  // The scale stretches 320 x 240 pixels over one twip more than the size asked for: 6401 * 65536
  // / 320 = 1310924.8 and 4801 * 65536 / 240 = 1310993.07, both cut to whole numbers. The outline
  // below runs over the same 6401 x 4801 twips, while the bounds stay at 6400 x 4800.
  shape.addFillStyle(
      std::make_unique<BitmapFillStyle>(BitmapFillMode::Clipped, CharacterId(1), scale(1310924, 1310993)));
  shape.finishStyles();
  shape.addRecord(std::make_unique<StyleChangeRecord>(
      StyleChangeFields{.moveTo = SwfPoint{Twips(0), Twips(0)}, .fillStyle1 = 2, .lineStyle = 1}));
  shape.addRecord(line(6401, 0));
  shape.addRecord(line(0, 4801));
  shape.addRecord(line(-6401, 0));
  shape.addRecord(line(0, -4801));
  shape.addRecord(std::make_unique<EndShapeRecord>());

  EXPECT_EQ(hexOf(*frame.tags()[0]), hexOf(bitmap));
  EXPECT_EQ(hexOf(*frame.tags()[1]), hexOf(shape));
  // 85 06 is code 26 with a body of 5 bytes (26 * 64 + 5 = 0x0685, low byte first). Flag 02 says
  // that only a character id follows the depth: depth 1, character 2.
  EXPECT_EQ(hexOf(*frame.tags()[2]), hex("85 06 02 01 00 02 00"));  // no matrix
}

TEST_F(CharactersTest, ShapeCharacterWithDefaultStyles) {
  CharacterIdCounter ids;
  Movie movie(ids);
  ShapeCharacter outline(Twips(10), Twips(20));
  outline.addLine(Twips(100), Twips(0));
  outline.addCurve(Twips(0), Twips(50), Twips(-50), Twips(50));
  movie.frame(0).add(outline);

  ids.reset();
  // The pen goes from (10, 20) to (110, 20), then along a curve with control point (110, 70) to
  // (60, 120), which gives bounds of 10..110 by 20..120.
  DefineShape3Tag shape(ids.next(), rect(10, 20, 110, 120));
  // A character given no styles gets an opaque white fill and an opaque black line of 20 twips,
  // which is one pixel.
  shape.addFillStyle(std::make_unique<SolidFillStyle>(SwfColor(255, 255, 255, 255)));
  shape.addLineStyle(Twips(20), SwfColor(0, 0, 0, 255));
  shape.finishStyles();
  shape.addRecord(std::make_unique<StyleChangeRecord>(
      StyleChangeFields{.moveTo = SwfPoint{Twips(10), Twips(20)}, .fillStyle1 = 1, .lineStyle = 1}));
  shape.addRecord(line(100, 0));
  shape.addRecord(std::make_unique<CurvedEdgeRecord>(Twips(0), Twips(50), Twips(-50), Twips(50)));
  shape.addRecord(std::make_unique<EndShapeRecord>());
  ASSERT_EQ(codesOf(movie.frame(0)), (std::vector<int>{kDefineShape3, kPlaceObject2}));
  EXPECT_EQ(hexOf(*movie.frame(0).tags()[0]), hexOf(shape));
}

TEST_F(CharactersTest, ShapeBoundsFollowTheEndPoints) {
  // A row starts at (x0, y0) and moves by relative steps. The bounds take in the start as well as
  // the points where the pen stops, so a shape without edges has bounds of zero size at its
  // origin.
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
         s.addLine(Twips(0), Twips(600));
         s.addLine(Twips(200), Twips(0));
       },
       0, 200, 0, 200, 200, 800},
      {"curve control points do not count",
       [](ShapeCharacter& s) { s.addCurve(Twips(100), Twips(0), Twips(0), Twips(100)); }, 0, 0, 0, 0, 100,
       100},
      {"going back past the origin",
       [](ShapeCharacter& s) {
         // The pen stops at (-30, 10) and then at (-30, -30), so xMax 0 comes from the start and
         // yMax 10 from the first stop.
         s.addLine(Twips(-30), Twips(10));
         s.addLine(Twips(0), Twips(-40));
       },
       0, 0, -30, -30, 0, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ShapeCharacter s(Twips(r.x0), Twips(r.y0));
    r.draw(s);
    EXPECT_EQ(s.bounds.xMin, Twips(r.xmin));
    EXPECT_EQ(s.bounds.yMin, Twips(r.ymin));
    EXPECT_EQ(s.bounds.xMax, Twips(r.xmax));
    EXPECT_EQ(s.bounds.yMax, Twips(r.ymax));
  }
}

TEST_F(CharactersTest, PlacementMatrix) {
  CharacterIdCounter ids;
  ShapeCharacter s(Twips(0), Twips(0));
  s.addLine(Twips(200), Twips(100));
  // A character that is not scaled, turned or moved has no matrix, and its placement tag then
  // leaves the field out.
  EXPECT_FALSE(s.hasMatrix());

  // About 0.533 (34952 / 65536). Scaling alone brings the rotate-skew part along as zeros and
  // leaves the translation at 0, so it works about the origin and not about the centre.
  s.scaleX = s.scaleY = Fixed16_16::fromRaw(34952);
  ASSERT_TRUE(s.hasMatrix());
  auto m = s.makeMatrix();
  ASSERT_TRUE(m->scale);
  ASSERT_TRUE(m->rotateSkew);
  EXPECT_EQ(m->scale->x, Fixed16_16::fromRaw(34952));
  EXPECT_EQ(m->scale->y, Fixed16_16::fromRaw(34952));
  EXPECT_EQ(m->rotateSkew->skew0, Fixed16_16());
  EXPECT_EQ(m->rotateSkew->skew1, Fixed16_16());
  EXPECT_EQ(m->translateX, Twips(0));
  EXPECT_EQ(m->translateY, Twips(0));

  // A quarter turn about the centre of 0..200 x 0..100 keeps the centre where it is.
  s.scaleX = s.scaleY = Fixed16_16::one();
  // The angle is in degrees, as 16.16.
  s.rotation = Fixed16_16::fromRaw(90 * 0x10000);
  s.translateX = Twips(7);
  m = s.makeMatrix();
  ASSERT_TRUE(m->scale);
  ASSERT_TRUE(m->rotateSkew);
  // skew0 carries x into the new y, and skew1 carries y into the new x. With skews of +1 and -1
  // and a translation of (157, -50), the centre (100, 50) goes to (-50 + 157, 100 - 50) = (107,
  // 50), where the 7 is translateX.
  const auto apply = [&](double x, double y) {
    return std::pair{
        x * m->scale->x.toDouble() + y * m->rotateSkew->skew1.toDouble() + m->translateX.value(),
        x * m->rotateSkew->skew0.toDouble() + y * m->scale->y.toDouble() + m->translateY.value()};
  };
  const auto [cx, cy] = apply(100, 50);
  // One twip of slack allows for rounding to 16.16 and to whole twips.
  EXPECT_NEAR(cx, 107, 1);
  EXPECT_NEAR(cy, 50, 1);
  const auto [px, py] = apply(200, 50);  // the right edge's middle turns to below the centre
  EXPECT_NEAR(px, 107, 1);
  EXPECT_NEAR(py, 150, 1);

  Movie movie(ids);
  movie.frame(0).add(s);
  const SwfTag& place = *movie.frame(0).tags().back();
  // Character and matrix present, depth 1, character 1. The matrix: both scales 0 in 1-bit
  // fields, rotate-skew +1.0 and -1.0 (16.16) in 18-bit fields, the translation (157, -50) twips
  // in 9-bit fields.
  EXPECT_EQ(hexOf(place), hex("8F 06 06 01 00 01 00 84 C9 00 00 C0 00 12 9D E7 00"));
}

TEST_F(CharactersTest, RedefinitionAfterAColourChange) {
  CharacterIdCounter ids;
  Movie movie(ids);
  ShapeCharacter s(Twips(0), Twips(0));
  s.addLine(Twips(10), Twips(10));
  movie.frame(0).add(s);
  // Copied before the change, because adding the character again replaces its id.
  const std::optional<CharacterId> first = s.id;
  // A definition already in frame 0 keeps its colour, so the new colour needs a second definition
  // under a new id. Placing the old id again would show the old colour.
  s.setColour(0xFF0000FF);
  movie.frame(1).add(s);
  EXPECT_NE(s.id, first);
  EXPECT_EQ(codesOf(movie.frame(1)), (std::vector<int>{kDefineShape3, kPlaceObject2}));
}

/// A font with glyphs for a (advance 900) and b (advance 700), each the triangle outline.
struct TwoGlyphFont {
  // The font draws its id on construction, so it gets 1 when it is made first. The triangle's
  // three edges lead back to the origin, and the same outline serves both letters.
  explicit TwoGlyphFont(CharacterIdCounter& ids) : font(ids, "test") {
    ShapeCharacter triangle(Twips(0), Twips(0));
    triangle.addLine(Twips(100), Twips(0));
    triangle.addLine(Twips(0), Twips(100));
    triangle.addLine(Twips(-100), Twips(-100));
    font.addGlyph(triangle, 'a', Twips(900));
    font.addGlyph(triangle, 'b', Twips(700));
  }
  FontCharacter font;
};

TEST_F(CharactersTest, FontLooksUpGlyphsByCode) {
  CharacterIdCounter ids;
  TwoGlyphFont f(ids);
  EXPECT_EQ(f.font.id, CharacterId(1));
  EXPECT_EQ(f.font.indexOf('a'), 0);
  EXPECT_EQ(f.font.indexOf('b'), 1);
  EXPECT_EQ(f.font.indexOf('c'), -1);
  EXPECT_EQ(f.font.advanceAt(1), Twips(700));

  Movie movie(ids);
  f.font.emit(movie.frame(0), movie);
  f.font.emit(movie.frame(0), movie);
  ASSERT_EQ(codesOf(movie.frame(0)), (std::vector<int>{kDefineFont}));  // once, never placed
  // 9C 02 is code 10 with a body of 28 bytes. After id 1 come the offsets 4 and 15, counted from
  // the start of the offset table: 4 bytes of table, then a first glyph of 11 bytes. The advances
  // are not in this tag; they go out with the text that uses the glyphs.
  EXPECT_EQ(hexOf(*movie.frame(0).tags()[0]),
            hex("9C 02 01 00 04 00 0F 00 10 14 27 61 93 65 93 6C E4 E0 00 10 14 27 61 93 65 93 6C E4 E0 00"));
  EXPECT_TRUE(movie.placements().empty());
}

TEST_F(CharactersTest, TextSkipsCharactersWithoutGlyphs) {
  CharacterIdCounter ids;
  struct Row {
    const char* name;
    std::string text;
    // The sum of the advances of the letters found: "acb" gives 900 + 700, and the unknown c takes
    // no room. The glyphs below are pairs of glyph index and advance.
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
    // The font has to draw id 1 again in each row, because the expected text tag names it by that
    // number.
    ids.reset();
    TwoGlyphFont f(ids);
    TextCharacter text(r.text, f.font);
    // The colour is 0xAARRGGBB, so this is opaque green.
    text.setColour(0xFF00FF00);
    EXPECT_EQ(text.bounds.xMin, Twips(0));
    EXPECT_EQ(text.bounds.xMax, Twips(r.width));
    // The height is the text size of 1024 twips, not that of the outlines, which are only 100
    // high.
    EXPECT_EQ(text.bounds.yMax, Twips(1024));
    Movie movie(ids);
    movie.frame(0).add(text);
    // Adding the text puts its font's definition in front of it. A text without a single known
    // letter still gives all three tags.
    ASSERT_EQ(codesOf(movie.frame(0)), (std::vector<int>{kDefineFont, kDefineText2, kPlaceObject2}));

    ids.reset();
    (void)ids.next();  // the font
    DefineText2Tag expected(ids.next(), rect(0, 0, r.width, 1024), SwfMatrix::makeEmpty());
    expected.addRecord(std::make_unique<TextStyleRecord>(TextStyleFields{
        .font = TextFont{CharacterId(1), Twips(1024)},
        .colour = SwfColor(0, 255, 0, 255),
    }));
    auto glyphs = std::make_unique<GlyphRecord>();
    for (auto [index, advance] : r.glyphs) ASSERT_TRUE(glyphs->addGlyph(index, Twips(advance)));
    expected.addRecord(std::move(glyphs));
    EXPECT_EQ(hexOf(*movie.frame(0).tags()[1]), hexOf(expected));
  }
}

TEST_F(CharactersTest, HighCharacterCodesAreSigned) {
  CharacterIdCounter ids;
  ShapeCharacter dot(Twips(0), Twips(0));
  dot.addLine(Twips(10), Twips(0));
  FontCharacter font(ids, "high");
  font.addGlyph(dot, 0xE9, Twips(500));  // registered as 233: never found by text
  font.addGlyph(dot, -23, Twips(400));   // the signed 8-bit code of byte E9
  TextCharacter text("\xE9", font);
  // A width of 500 would mean that the byte was looked up as 233, and 0 that it found no glyph.
  EXPECT_EQ(text.bounds.xMax, Twips(400));
}

TEST_F(CharactersTest, LongTextContinuesInFurtherGlyphRecords) {
  CharacterIdCounter ids;
  TwoGlyphFont f(ids);
  TextCharacter text(std::string(130, 'a'), f.font);
  Movie movie(ids);
  movie.frame(0).add(text);
  ids.reset();
  (void)ids.next();
  DefineText2Tag expected(ids.next(), rect(0, 0, 130 * 900, 1024), SwfMatrix::makeEmpty());
  // This text was given no colour, so it is opaque white.
  expected.addRecord(std::make_unique<TextStyleRecord>(TextStyleFields{
      .font = TextFont{CharacterId(1), Twips(1024)},
      .colour = SwfColor(0xFFFFFFFFu),
  }));
  // A glyph record is filled up to 127 entries, so 130 letters split into 127 and 3.
  auto first = std::make_unique<GlyphRecord>(), second = std::make_unique<GlyphRecord>();
  for (int i = 0; i < 127; ++i) ASSERT_TRUE(first->addGlyph(0, Twips(900)));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(second->addGlyph(0, Twips(900)));
  expected.addRecord(std::move(first));
  // Stands between the two glyph records and sets nothing, so font and colour carry over.
  expected.addRecord(std::make_unique<TextStyleRecord>(TextStyleFields{}));
  expected.addRecord(std::move(second));
  const std::string written = hexOf(*movie.frame(0).tags()[1]);
  EXPECT_EQ(written, hexOf(expected));
  // The continuation: a style header without fields (80), then the 3-entry glyph record (03).
  EXPECT_NE(written.find("80 03"), std::string::npos);
}

TEST_F(CharactersTest, TextsSharingAFontDefineItOnce) {
  CharacterIdCounter ids;
  TwoGlyphFont f(ids);
  TextCharacter one("a", f.font), two("b", f.font);
  Movie movie(ids);
  movie.frame(0).add(one);
  // The font is already defined in this movie, so the second text only refers to it.
  movie.frame(0).add(two);
  EXPECT_EQ(codesOf(movie.frame(0)),
            (std::vector<int>{kDefineFont, kDefineText2, kPlaceObject2, kDefineText2, kPlaceObject2}));
}

}  // namespace
}  // namespace quillon::test
