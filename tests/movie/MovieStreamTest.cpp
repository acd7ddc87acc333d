/*
 * Checks that a movie written frame by frame has the same bytes as one written in one go.
 * Streaming has to number depths before later frames exist, so beginStream takes a plan of how
 * many placements each depth will get. Frames are then built, handed to streamFrame and freed, and
 * endStream writes what is left and fails if the plan was not kept, leaving an older file as it
 * was. The numbering itself is compared with a slow list merge on generated placements.
 */
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "MovieTestUtil.h"
#include "movie/BitmapCharacter.h"
#include "movie/DepthOrder.h"
#include "movie/FontCharacter.h"
#include "movie/Movie.h"
#include "movie/ShapeCharacter.h"
#include "movie/TextCharacter.h"
#include "support/MovieStructure.h"
#include "support/TestFiles.h"
#include "swf/SwfTag.h"

namespace quillon::test {
namespace {

/// The writer's numbering as it was first written: a list walked from the front for every
/// character. Slow, plainly right, and the order the faster one must keep.
std::vector<Placement> referenceOrder(std::map<CharacterId, std::vector<Placement>> placements) {
  // The map was passed by value, so the caller's lists are still full afterwards.
  std::list<Placement> sequence;
  for (auto& [id, incoming] : placements) {
    // The walk restarts at the front for a new character but does not go back within one. A
    // character with depths 3 and then 1 leaves 3, 1 in the list; the next character's depth 1
    // stops at that 3 and lands in front of both.
    auto position = sequence.begin();
    for (const Placement& record : incoming) {
      while (position != sequence.end() && position->depth <= record.depth) ++position;
      sequence.insert(position, record);
    }
  }
  std::vector<Placement> sorted(sequence.begin(), sequence.end());
  // Must be stable, as equal depths keep the list's order. In the example above the second
  // character's placement comes before the first one's at depth 1, so sorting by depth and then by
  // id would give a different result.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Placement& a, const Placement& b) { return a.depth < b.depth; });
  return sorted;
}

TEST(DepthOrder, KeepsTheListMergesOrder) {
  // Placements are told apart by their (fake, never dereferenced) tag addresses.
  std::vector<char> tags(4000);
  // A fixed seed and plain remainders give the same placements in each run, whatever the standard
  // library.
  std::mt19937 random(12);
  struct Shape {
    const char* name;
    int characters, maxPerCharacter, depths;
  };
  // The largest row makes at most 6 * 300 = 1800 placements, which the 4000 addresses cover; the
  // checks on used keep the index in range if a row grows.
  for (const Shape& shape :
       {Shape{"one each, two depths", 500, 1, 2}, Shape{"few characters, many each", 6, 300, 5},
        Shape{"mixed", 200, 8, 4}, Shape{"one depth", 50, 20, 1}}) {
    SCOPED_TRACE(shape.name);
    for (int round = 0; round < 5; ++round) {
      std::map<CharacterId, std::vector<Placement>> placements;
      size_t used = 0;
      for (int id = 1; id <= shape.characters && used < tags.size(); ++id) {
        const int count = 1 + static_cast<int>(random() % static_cast<unsigned>(shape.maxPerCharacter));
        for (int k = 0; k < count && used < tags.size(); ++k) {
          // One byte per placement is enough, as only its address counts. The vector is not
          // resized, so the addresses stay valid and distinct.
          auto* tag = reinterpret_cast<PlaceObject2Tag*>(&tags[used++]);
          const Depth requested(static_cast<uint16_t>(1 + random() % static_cast<unsigned>(shape.depths)));
          placements[CharacterId(static_cast<uint16_t>(id))].push_back(Placement{tag, nullptr, requested});
        }
      }
      // The reference has to run first, because orderByDepth empties the lists it is given.
      const std::vector<Placement> expected = referenceOrder(placements);
      const std::vector<Placement> got = orderByDepth(placements);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].place, expected[i].place) << "position " << i;
      for (const auto& entry : placements) EXPECT_TRUE(entry.second.empty());
    }
  }
}

// Only the JPEG start and end markers: the tests here follow the bytes and do not decode a
// picture.
const std::vector<uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xD9};

/// Builds the movie's frames; `frameDone` is told when a frame gets nothing more.
using Builder = std::function<void(Movie&, const std::function<void(int)>& frameDone)>;

class MovieStreamTest : public TempDirTest {
 protected:
  std::vector<uint8_t> oneShot(const Builder& build) {
    Movie movie;
    movie.rate = 8;
    // The characters that build makes are gone before write runs, so the frames must not depend on
    // them.
    build(movie, [](int) {});
    EXPECT_TRUE(movie.write(path("one-shot.swf")));
    return readFileBytes(path("one-shot.swf"));
  }
  std::vector<uint8_t> streamed(const Builder& build, const Movie::DepthPlan& plan) {
    // Each movie numbers its characters from its own counter and has the same rate as the other,
    // or the bytes could not match.
    Movie movie;
    movie.rate = 8;
    EXPECT_TRUE(movie.beginStream(path("streamed.swf"), plan));
    // A frame goes out as soon as the builder reports it; frames that are not reported are left to
    // endStream.
    build(movie, [&](int frame) { EXPECT_TRUE(movie.streamFrame(frame)); });
    EXPECT_TRUE(movie.endStream());
    return readFileBytes(path("streamed.swf"));
  }
};

/// A video movie: a new picture per frame above the last one removed, the banner in frame 0.
void videoMovie(Movie& movie, const std::function<void(int)>& frameDone, int frames, bool background) {
  ShapeCharacter glyph(Twips(0), Twips(0));
  glyph.addLine(Twips(10), Twips(10));
  FontCharacter font(movie.characterIds(), "banner");
  font.addGlyph(glyph, 'A', Twips(500));
  TextCharacter text("A", font);
  // The banner lies above the pictures at depth 1 but is placed in frame 0, before the later
  // pictures exist. When that frame is streamed, only the plan tells how many numbers to leave
  // free beneath it.
  text.depth = Depth(3);
  std::unique_ptr<BitmapCharacter> previous;
  for (int i = 0; i < frames; ++i) {
    auto picture = newSmallPicture(movie.characterIds(), kJpeg);
    MovieFrame& frame = movie.frame(i);
    frame.add(*picture);
    if (i > 0)
      frame.remove(*previous);
    else
      frame.add(text);
    if (background) frame.setBackground(0xCDCDCD);
    // The old picture has to live until its removal is recorded, so it is replaced only now.
    previous = std::move(picture);
    // Comes last because a streamed frame is written and freed here; the frame reference must not
    // be used afterwards.
    frameDone(i);
  }
}

TEST_F(MovieStreamTest, GivesTheOneShotWritersBytes) {
  struct Row {
    const char* name;
    Builder build;
    // Counts the placements at each depth over the whole movie: five frames need five at depth 1,
    // although each picture is removed when the next one comes.
    Movie::DepthPlan plan;
  };
  const Row rows[] = {
      {"no frames", [](Movie&, const auto&) {}, {}},
      {"one picture and the banner",
       [](Movie& m, const auto& done) { videoMovie(m, done, 1, true); },
       {{Depth(1), 1}, {Depth(3), 1}}},
      {"pictures stacked under the banner",
       [](Movie& m, const auto& done) { videoMovie(m, done, 5, false); },
       {{Depth(1), 5}, {Depth(3), 1}}},
      {"frames left for the end",
       [](Movie& m, const auto&) {
         // No frame is reported done, so endStream has to write them all, including frame 1, which
         // is not touched, and frame 2, which is only asked for.
         m.frame(0).setBackground(0x112233);
         (void)m.frame(2);
       },
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<uint8_t> expected = oneShot(r.build);
    // Listings come first because a mismatch is easier to read there. This call also writes the
    // file that the next line reads.
    EXPECT_EQ(listSwf(streamed(r.build, r.plan)), listSwf(expected));
    EXPECT_EQ(readFileBytes(path("streamed.swf")), expected);
  }
}

TEST_F(MovieStreamTest, PlacementsOutsideThePlanFailAndLeaveNothing) {
  CharacterIdCounter ids;
  struct Row {
    const char* name;
    Movie::DepthPlan plan;
    std::function<void(Movie&, BitmapCharacter&, BitmapCharacter&)> build;
  };
  const Row rows[] = {
      {"fewer than planned",
       {{Depth(1), 3}},
       [](Movie& m, BitmapCharacter& a, BitmapCharacter& b) {
         m.frame(0).add(a);
         m.frame(1).add(b);
       }},
      {"more than planned",
       {{Depth(1), 1}},
       [](Movie& m, BitmapCharacter& a, BitmapCharacter& b) {
         m.frame(0).add(a);
         m.frame(1).add(b);
       }},
      {"a depth not planned",
       {{Depth(1), 2}},
       [](Movie& m, BitmapCharacter& a, BitmapCharacter& b) {
         // Both the unplanned depth and the missing second placement at depth 1 break this plan.
         b.depth = Depth(2);
         m.frame(0).add(a);
         m.frame(1).add(b);
       }},
      {"one character twice",
       {{Depth(1), 2}},
       [](Movie& m, BitmapCharacter& a, BitmapCharacter&) {
         // The count of two matches the plan, so it is the repeated character that makes the
         // stream fail.
         m.frame(0).add(a);
         m.frame(1).add(a);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ids.reset();
    writeFileBytes(path("kept.swf"), {'o', 'l', 'd'});
    Movie movie(ids);
    BitmapCharacter a = smallPicture(ids, kJpeg), b = smallPicture(ids, kJpeg);
    ASSERT_TRUE(movie.beginStream(path("kept.swf"), r.plan));
    r.build(movie, a, b);
    // The builders report no error themselves; a broken plan shows up here.
    EXPECT_FALSE(movie.endStream());
    EXPECT_EQ(readFileBytes(path("kept.swf")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Only kept.swf may be left. The movie is still alive at this point, so endStream itself has
    // to clear away whatever else was written to the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
  }
}

// A placement the plan gave up keeps the depths already numbered, and later bands theirs: the
// movie completes with a gap. Giving up more than the plan holds fails the stream.
TEST_F(MovieStreamTest, AForgonePlacementLeavesAGapAndTheMovieCompletes) {
  CharacterIdCounter ids;
  for (int forgone : {1, 2}) {
    SCOPED_TRACE(testing::Message() << forgone << " forgone");
    ids.reset();
    writeFileBytes(path("gap.swf"), {'o', 'l', 'd'});
    Movie movie(ids);
    // Reserves three numbers in advance: 0 and 1 for the placements at depth 1, and 2 for the one
    // at depth 3.
    ASSERT_TRUE(movie.beginStream(path("gap.swf"), {{Depth(1), 2}, {Depth(3), 1}}));
    BitmapCharacter a = smallPicture(ids, kJpeg), top = smallPicture(ids, kJpeg);
    top.depth = Depth(3);
    movie.frame(0).add(a);
    movie.frame(0).add(top);
    // One placement and one given up fill the planned two. With two given up the sum is three,
    // which endStream reports as a failure, so the result is not looked at here.
    for (int k = 0; k < forgone; ++k) (void)movie.forgoPlacement(Depth(1));
    const bool completes = forgone == 1;
    EXPECT_EQ(movie.endStream().ok(), completes);
    if (!completes) {
      EXPECT_EQ(readFileBytes(path("gap.swf")), (std::vector<uint8_t>{'o', 'l', 'd'}));
      continue;
    }
    test::SwfView swf = test::readMovie(path("gap.swf"));
    ASSERT_TRUE(swf.valid) << swf.error;
    std::vector<uint16_t> depths;
    // In a PlaceObject2 body the depth follows one byte of flags, low byte first.
    for (const auto& tag : swf.tags)
      if (tag.code == 26) depths.push_back(static_cast<uint16_t>(tag.body[1] | tag.body[2] << 8));
    EXPECT_EQ(depths, (std::vector<uint16_t>{0, 2})) << "the top band kept the depth it was planned";
  }
}

TEST_F(MovieStreamTest, RefusesMorePlacementsThanDepthsBeforeCreatingTheFile) {
  CharacterIdCounter ids;
  Movie movie(ids);
  // Written depths start at 0 and have 16 bits, which gives 65536 of them: 65536 + 1 placements
  // are one too many, while 65535 + 1 just fit. A refused plan leaves the movie able to begin
  // again.
  EXPECT_FALSE(movie.beginStream(path("layers.swf"), {{Depth(1), 65536}, {Depth(3), 1}}));
  EXPECT_FALSE(std::filesystem::exists(path("layers.swf")));
  EXPECT_TRUE(movie.beginStream(path("layers.swf"), {{Depth(1), 65535}, {Depth(3), 1}}));
}

TEST_F(MovieStreamTest, AFrameIsFreedOnceWritten) {
  CharacterIdCounter ids;
  auto bytes = std::make_shared<const std::vector<uint8_t>>(kJpeg);
  // Watches the bytes without owning them. The test's own share is moved into the frame by keep,
  // so the frame is what holds them until it is written.
  std::weak_ptr<const std::vector<uint8_t>> watch = bytes;
  Movie movie(ids);
  ASSERT_TRUE(movie.beginStream(path("free.swf"), {{Depth(1), 1}}));
  MovieFrame& frame = movie.frame(0);
  BitmapCharacter picture = smallPicture(ids, frame.keep(std::move(bytes)));
  frame.add(picture);
  EXPECT_FALSE(watch.expired());
  ASSERT_TRUE(movie.streamFrame(0));
  // The picture is still in scope here, so it does not keep alive the bytes it was made from; they
  // go with the frame.
  EXPECT_TRUE(watch.expired()) << "the JPEG bytes outlived the frame that was written";
  EXPECT_TRUE(movie.endStream());
}

}  // namespace
}  // namespace quillon::test
