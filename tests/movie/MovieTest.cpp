/*
 * Checks a movie while it is still in memory, before any file is written. Asking for a frame
 * creates it; adding a character appends tags to the frame and records a placement under the
 * character's id, and removing the character fills in that placement's remove pointer. The tests
 * compare these pointers with the tags the frames own, and read tag codes by writing single tags
 * to a buffer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MovieTestUtil.h"
#include "movie/BitmapCharacter.h"
#include "movie/Movie.h"
#include "swf/ControlTags.h"
#include "swf/SwfTag.h"

namespace quillon::test {
namespace {

constexpr int kDefineBitsJpeg2 = 21, kDefineShape3 = 32, kPlaceObject2 = 26, kRemoveObject = 5;

const std::vector<uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xD9};

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {}
};

TEST_F(MovieTest, FrameCountIsTheHighestIndexRequestedPlusOne) {
  CharacterIdCounter ids;
  struct Row {
    const char* name;
    std::vector<int> requests;
    int frameCount;
  };
  const Row rows[] = {
      {"first frame", {0}, 1},
      {"a gap of frames never asked for", {0, 3}, 4},
      {"past the frames allocated so far", {0, 8}, 9},
      {"a lower index keeps the count", {5, 2}, 6},
      {"asking again changes nothing", {4, 4}, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Movie movie(ids);
    for (int index : r.requests) (void)movie.frame(index);
    EXPECT_EQ(movie.frameCount, r.frameCount);
  }
}

TEST_F(MovieTest, FramesStayPutWhileTheArrayGrows) {
  CharacterIdCounter ids;
  Movie movie(ids);
  // Callers hold on to the reference frame() returns, so growing to 101 frames must not move frame
  // 0.
  MovieFrame* first = &movie.frame(0);
  (void)movie.frame(100);
  EXPECT_EQ(&movie.frame(0), first);
}

TEST_F(MovieTest, CharacterIsDefinedOnceAndPlacedInEveryFrame) {
  CharacterIdCounter ids;
  Movie movie(ids);
  BitmapCharacter picture = smallPicture(ids, kJpeg);
  movie.frame(0).add(picture);
  movie.frame(1).add(picture);
  // The first add brings the bitmap, its shape and the placement; the second finds the character
  // already defined and adds the placement alone.
  EXPECT_EQ(codesOf(movie.frame(0)), (std::vector<int>{kDefineBitsJpeg2, kDefineShape3, kPlaceObject2}));
  EXPECT_EQ(codesOf(movie.frame(1)), (std::vector<int>{kPlaceObject2}));
  ASSERT_EQ(movie.placements().count(*picture.id), 1u);
  const auto& list = movie.placements().at(*picture.id);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].place, movie.frame(0).tags()[2].get());
  EXPECT_EQ(list[1].place, movie.frame(1).tags()[0].get());
  for (const Placement& p : list) {
    // Placements keep the requested depth, here 1, until the movie is written. A null remove marks
    // a placement that is still open.
    EXPECT_EQ(p.depth, Depth(1));
    EXPECT_EQ(p.remove, nullptr);
  }
}

TEST_F(MovieTest, BackgroundTakesAWindowsColourReference) {
  CharacterIdCounter ids;
  Movie movie(ids);
  MovieFrame& frame = movie.frame(0);
  frame.setBackground(0xFFCDCDCD);
  // The low byte is red, so this is written as 11 22 33, and the top byte is dropped. A second
  // call appends another tag and leaves the first one in place.
  frame.setBackground(0x00332211);
  ASSERT_EQ(frame.tags().size(), 2u);
  EXPECT_EQ(hexOf(*frame.tags()[0]), hex("43 02 CD CD CD"));
  EXPECT_EQ(hexOf(*frame.tags()[1]), hex("43 02 11 22 33"));
}

TEST_F(MovieTest, RemovalLinksToTheLatestPlacement) {
  CharacterIdCounter ids;
  Movie movie(ids);
  BitmapCharacter picture = smallPicture(ids, kJpeg);
  movie.frame(0).add(picture);
  movie.frame(1).remove(picture);
  movie.frame(2).add(picture);
  movie.frame(3).remove(picture);
  EXPECT_EQ(codesOf(movie.frame(1)), (std::vector<int>{kRemoveObject}));
  const auto& list = movie.placements().at(*picture.id);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].remove, movie.frame(1).tags()[0].get());
  EXPECT_EQ(list[1].remove, movie.frame(3).tags()[0].get());
}

TEST_F(MovieTest, RemovalWithoutAnOpenPlacementAddsNothing) {
  CharacterIdCounter ids;
  Movie movie(ids);
  BitmapCharacter picture = smallPicture(ids, kJpeg);
  picture.id = CharacterId(7);
  // A debug build must die here, in a child process; a release build runs the call in place, and
  // it has to return without adding a tag.
  EXPECT_DEBUG_DEATH(movie.frame(0).remove(picture), "no open placement");
  EXPECT_TRUE(movie.frame(0).tags().empty());

  movie.frame(0).add(picture);
  movie.frame(1).remove(picture);
  EXPECT_DEBUG_DEATH(movie.frame(2).remove(picture), "no open placement");
  EXPECT_TRUE(movie.frame(2).tags().empty());
}

}  // namespace
}  // namespace quillon::test
