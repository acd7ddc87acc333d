/*
 * Writes small movies to a temporary directory, parses the files again and compares the tags found
 * there with what was requested. The main subject is depth: a character asks for a depth when it
 * is added, and writing replaces all requests in the movie with consecutive depths from 0, which
 * the removals must follow. Writing also uses the movie up, whether it succeeds or not, so each
 * test fills a movie, writes it once and then looks only at the file or at what is left behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MovieTestUtil.h"
#include "base/Trace.h"
#include "movie/BitmapCharacter.h"
#include "movie/FontCharacter.h"
#include "movie/Movie.h"
#include "movie/ShapeCharacter.h"
#include "movie/TextCharacter.h"
#include "swf/SwfTag.h"

namespace quillon::test {
namespace {

const std::vector<uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xD9};

/// A placement or removal as written: the character and the final depth.
struct Layer {
  char kind;  // 'P' place, 'R' remove
  int id;
  int depth;
  bool operator==(const Layer&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Layer& l) {
  return os << l.kind << " id " << l.id << " depth " << l.depth;
}

// Picks placements and removals out of the parsed tags, in file order, and ignores the rest. Both
// numbers are little-endian 16-bit values, but their order differs: a placement has a flags byte,
// the depth and then the id, while a removal has the id first. The placement body 02 00 00 02 00
// thus reads as depth 0, id 2.
std::vector<Layer> layersOf(const SwfView& v) {
  std::vector<Layer> layers;
  for (const SwfTagView& t : v.tags) {
    const auto u16 = [&](size_t at) { return t.body.at(at) | t.body.at(at + 1) << 8; };
    if (t.code == 26) layers.push_back({'P', u16(3), u16(1)});
    if (t.code == 5) layers.push_back({'R', u16(0), u16(2)});
  }
  return layers;
}

class MovieWriterTest : public TempDirTest {
 protected:
  void SetUp() override { TempDirTest::SetUp(); }
  // Can be called once per movie, since the write empties it. The checks do not stop the test, so
  // a failed write is reported here and the comparison in the caller still runs.
  SwfView written(Movie& movie) {
    const std::string file = path("out.swf");
    EXPECT_TRUE(movie.write(file));
    SwfView v = parseSwf(readFileBytes(file));
    EXPECT_TRUE(v.valid) << v.error;
    return v;
  }
};

TEST_F(MovieWriterTest, PictureAndBannerGetConsecutiveDepths) {
  CharacterIdCounter ids;
  Movie movie(ids);
  BitmapCharacter picture = smallPicture(ids, kJpeg);
  movie.frame(0).add(picture);
  ShapeCharacter glyph(Twips(0), Twips(0));
  glyph.addLine(Twips(10), Twips(10));
  FontCharacter font(ids, "banner");
  font.addGlyph(glyph, 'A', Twips(500));
  TextCharacter text("A", font);
  text.depth = Depth(3);
  movie.frame(0).add(text);
  // The picture uses two ids, 1 for the bitmap and 2 for the shape that is placed; the font comes
  // next, which leaves 4 for the text. The requested depths 1 and 3 close up to 0 and 1.
  ASSERT_EQ(picture.id, CharacterId(2));
  ASSERT_EQ(text.id, CharacterId(4));
  EXPECT_EQ(layersOf(written(movie)), (std::vector<Layer>{{'P', 2, 0}, {'P', 4, 1}}));
}

TEST_F(MovieWriterTest, VideoPicturesStackInFrameOrderUnderTheBanner) {
  CharacterIdCounter ids;
  constexpr int n = 4;
  Movie movie(ids);
  // The pictures must live until the movie is written, so they are kept outside the loop. Holding
  // them by pointer also keeps their addresses fixed when the vector grows.
  std::vector<std::unique_ptr<BitmapCharacter>> pictures;
  ShapeCharacter glyph(Twips(0), Twips(0));
  glyph.addLine(Twips(10), Twips(10));
  FontCharacter font(ids, "banner");
  font.addGlyph(glyph, 'A', Twips(500));
  TextCharacter text("A", font);
  text.depth = Depth(3);
  for (int i = 0; i < n; ++i) {
    pictures.push_back(newSmallPicture(ids, kJpeg));
    MovieFrame& frame = movie.frame(i);
    frame.add(*pictures.back());
    // The new picture is placed before the old one is removed, so the two overlap within the frame
    // and need different depths.
    if (i > 0)
      frame.remove(*pictures[static_cast<size_t>(i - 1)]);
    else
      frame.add(text);
  }
  const int t = text.id->value();
  const auto id = [&](int i) { return int{pictures[static_cast<size_t>(i)]->id->value()}; };
  // All pictures ask for depth 1 and get 0 to 3 in frame order. The text asks for 3 and lands
  // above them at 4, although its tag comes second in the file. Each removal names the final depth
  // of the placement it closes.
  EXPECT_EQ(layersOf(written(movie)), (std::vector<Layer>{{'P', id(0), 0},
                                                          {'P', t, 4},
                                                          {'P', id(1), 1},
                                                          {'R', id(0), 0},
                                                          {'P', id(2), 2},
                                                          {'R', id(1), 1},
                                                          {'P', id(3), 3},
                                                          {'R', id(2), 2}}));
}

TEST_F(MovieWriterTest, DepthOrderAmongPlacements) {
  CharacterIdCounter ids;
  struct Step {
    int character;  // index into the characters of the row
    int frame;
    int depth;  // requested
  };
  struct Row {
    const char* name;
    int characters;
    std::vector<Step> steps;
    std::vector<int> depths;  // final depth of each placement, in file order
  };
  // The depths are listed in file order, not from bottom to top. In the third row the first
  // character is placed in frames 0 and 2 and takes depths 0 and 1, the second is placed in frame
  // 1 and takes 2, so the file shows 0, 2, 1.
  const Row rows[] = {
      {"one character twice keeps frame order", 1, {{0, 0, 1}, {0, 1, 1}}, {0, 1}},
      {"a later, lower request goes below", 1, {{0, 0, 3}, {0, 1, 1}}, {1, 0}},
      {"equal requests group by character id", 2, {{0, 0, 2}, {1, 1, 2}, {0, 2, 2}}, {0, 2, 1}},
      // The first character's list [3, 1] is merged whole; the second character's request 1 is
      // inserted before the 3, ahead of the first character's own 1.
      {"merge order of lists that are not sorted", 2, {{0, 0, 3}, {0, 1, 1}, {1, 2, 1}}, {2, 1, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Shapes receive their ids when they are first added. Starting the counter again gives the
    // first character of every row the lowest id, which the grouping of equal requests depends on.
    ids.reset();
    Movie movie(ids);
    std::vector<std::unique_ptr<ShapeCharacter>> shapes;
    for (int i = 0; i < r.characters; ++i) {
      shapes.push_back(std::make_unique<ShapeCharacter>(Twips(0), Twips(0)));
      shapes.back()->addLine(Twips(10), Twips(0));
    }
    for (const Step& s : r.steps) {
      ShapeCharacter& c = *shapes[static_cast<size_t>(s.character)];
      // The depth is read from the character at the time of the add, so one character can be
      // placed several times with different requests.
      c.depth = Depth(static_cast<uint16_t>(s.depth));
      movie.frame(s.frame).add(c);
    }
    std::vector<int> depths;
    for (const Layer& l : layersOf(written(movie))) depths.push_back(l.depth);
    EXPECT_EQ(depths, r.depths);
  }
}

TEST_F(MovieWriterTest, FramesBecomeTagsFollowedByShowFrame) {
  CharacterIdCounter ids;
  struct Row {
    const char* name;
    int lastFrame;  // -1: none requested
    std::vector<std::string> listing;
  };
  // The header takes 21 bytes, as 11000 needs 15-bit fields in its rectangle, and the end tag
  // takes 2, which makes 23. The second movie adds 5 bytes for the background and 2 for each of
  // its three frames: 34.
  const Row rows[] = {
      {"no frames", -1, {"FWS 4 length 23 frame 0..11000 x 0..8000 rate 12 frames 0", "End(0) 0"}},
      {"three frames, one with content",
       2,
       {"FWS 4 length 34 frame 0..11000 x 0..8000 rate 12 frames 3", "SetBackgroundColor(9) 3: 11 22 33",
        "ShowFrame(1) 0", "ShowFrame(1) 0", "ShowFrame(1) 0", "End(0) 0"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Movie movie(ids);
    // Requesting only the last frame also creates the empty ones before it, and each of them still
    // gets its ShowFrame.
    if (r.lastFrame >= 0) {
      movie.frame(0).setBackground(0x332211);
      (void)movie.frame(r.lastFrame);
    }
    ASSERT_TRUE(movie.write(path("frames.swf")));
    EXPECT_EQ(listSwf(readFileBytes(path("frames.swf"))), r.listing);
  }
}

TEST_F(MovieWriterTest, StillPictureListing) {
  CharacterIdCounter ids;
  const std::vector<uint8_t> jpeg(40, 0x5A);
  Movie movie(ids);
  movie.rate = 8;
  movie.width = Twips::fromPixels(Pixels(1920));
  movie.height = Twips::fromPixels(Pixels(1080));
  BitmapCharacter picture(ids, Twips(0), Twips(0), movie.width, movie.height, Pixels(1920), Pixels(1080),
                          jpeg);
  movie.frame(0).add(picture);
  movie.frame(0).setBackground(0xCDCDCD);
  ASSERT_TRUE(movie.write(path("still.swf")));
  // The header's RECT needs 17-bit fields here (22 header bytes); the 48-byte bitmap body keeps
  // the short tag header. The checksums pin the bodies checked byte by byte in CharactersTest.
  const std::vector<std::string> expected = {
      "FWS 4 length 141 frame 0..38400 x 0..21600 rate 8 frames 1",
      "DefineBitsJPEG2(21) 48 fnv e91e04d3",
      "DefineShape3(32) 51 fnv 9f5d484f",
      "PlaceObject2(26) 5: 02 00 00 02 00",
      "SetBackgroundColor(9) 3: CD CD CD",
      "ShowFrame(1) 0",
      "End(0) 0",
  };
  // The length adds up as 22 for the header, then 50, 53, 7 and 5 for the four tags with their
  // 2-byte headers, and 2 each for ShowFrame and End: 141.
  EXPECT_EQ(listSwf(readFileBytes(path("still.swf"))), expected);
}

TEST_F(MovieWriterTest, FailedWriteStillConsumesTheMovie) {
  CharacterIdCounter ids;
  Movie movie(ids);
  BitmapCharacter picture = smallPicture(ids, kJpeg);
  movie.frame(3).add(picture);
  auto held = std::make_shared<const std::vector<uint8_t>>(kJpeg);
  // Once held is moved into the frame, the weak pointer can tell whether the frame has let go of
  // the bytes.
  const std::weak_ptr<const std::vector<uint8_t>> watch = held;
  (void)movie.frame(3).keep(std::move(held));
  // The test directory is new and has no such subdirectory, so the file cannot be opened.
  EXPECT_FALSE(movie.write(path("missing/out.swf")));
  EXPECT_EQ(movie.frameCount, 0);
  EXPECT_TRUE(watch.expired()) << "the frames, and what they kept, are gone";
  // The character's entry stays but its list is emptied, as the tags its placements pointed to are
  // gone with the frames.
  EXPECT_TRUE(movie.placements().at(*picture.id).empty());
  EXPECT_EQ(ids.next(), CharacterId(3));  // no file was created: ids go on
}

TEST_F(MovieWriterTest, RefusesMorePlacementsThanDepths) {
  CharacterIdCounter ids;
  // A depth is a 16-bit number, so 65536 placements use up 0 to 65535 exactly and one more has to
  // be refused.
  for (int placements : {65536, 65537}) {
    SCOPED_TRACE(placements);
    Movie movie(ids);
    ShapeCharacter dot(Twips(0), Twips(0));
    dot.addLine(Twips(1), Twips(0));
    for (int i = 0; i < placements; ++i) movie.frame(0).add(dot);
    EXPECT_EQ(movie.write(path("layers.swf")).ok(), placements == 65536);
    EXPECT_EQ(movie.frameCount, 0);
    if (placements == 65536) {
      const SwfView v = parseSwf(readFileBytes(path("layers.swf")));
      ASSERT_TRUE(v.valid) << v.error;
      EXPECT_EQ(layersOf(v).back(), (Layer{'P', 1, 65535}));
    }
    std::filesystem::remove(path("layers.swf"));
  }
}

TEST_F(MovieWriterTest, TracesTheDepthSort) {
  CharacterIdCounter ids;
  Movie movie(ids);
  BitmapCharacter picture = smallPicture(ids, kJpeg);
  movie.frame(0).add(picture);
  movie.frame(1).add(picture);
  setTraceEnabled(true);
  ::testing::internal::CaptureStderr();
  const bool ok = movie.write(path("trace.swf")).ok();
  const std::string err = ::testing::internal::GetCapturedStderr();
  setTraceEnabled(false);
  EXPECT_TRUE(ok);
  // The count is of placements, not characters: one picture placed twice is reported as 2.
  EXPECT_EQ(err, "Depth sorting: 2 shapes\nDepth sorting: complete\n");
}

}  // namespace
}  // namespace quillon::test
