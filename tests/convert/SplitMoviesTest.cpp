#include <gtest/gtest.h>

#include <string>

#include "base/Limits.h"
#include "convert/SplitMovies.h"

namespace quillon {
namespace {

TEST(SplitMovies, NamesAndCountsOfTheMovies) {
  struct Name {
    const char* path;
    int number;
    const char* expected;
  } names[] = {
      {"/clips/holiday.swf", 2, "/clips/holiday-2.swf"},
      {"/clips.d/holiday", 1, "/clips.d/holiday-1"},  // a dot in a folder is no extension
      {"/clips/.hidden", 3, "/clips/.hidden-3"},      // nor is a leading dot
      {"take.2.swf", 12, "take.2-12.swf"},
  };
  for (const Name& n : names) EXPECT_EQ(splitMoviePath(n.path, n.number), n.expected) << n.path;

  struct Split {
    int outFrames;
    unsigned splitFrames;
    int perMovie, movies;
  } splits[] = {{22500, 0, 22500, 1}, {22500, 16000, 16000, 2}, {32000, 16000, 16000, 2},
                {32001, 16000, 16000, 3}, {10, 10, 10, 1},       {7, 1, 1, 7}};
  for (const Split& s : splits) {
    SCOPED_TRACE(testing::Message() << s.outFrames << " frames split at " << s.splitFrames);
    const MovieSplit split = movieSplitFor(s.outFrames, s.splitFrames);
    EXPECT_EQ(split.perMovie, s.perMovie);
    EXPECT_EQ(split.movies, s.movies);
  }

  // Only the names a split writes count as its movies.
  struct Part {
    const char* name;
    bool part;
  } parts[] = {{"holiday-1.swf", true},   {"holiday-1000.swf", true}, {"holiday-0.swf", false},
               {"holiday-01.swf", false}, {"holiday-.swf", false},    {"holiday-2x.swf", false},
               {"holiday.swf", false},    {"holiday-2.mov", false},   {"other-2.swf", false}};
  for (const Part& p : parts) EXPECT_EQ(isSplitMoviePath("holiday.swf", p.name), p.part) << p.name;
}

// A run is bounded: at most kMostOutputFrames frames and kMostSplitMovies movies for one clip,
// and the reason says what to do instead.
TEST(SplitMovies, RefusesSplitsPastItsBounds) {
  struct Row {
    double outFrames;
    unsigned splitFrames;
    const char* reason;  ///< a phrase of it; null when the split may go ahead
  } rows[] = {
      {1000000, 1000, nullptr},
      {1000001, 1000,
       "would make 1001 movies; at most 1000 are written for one clip (--split-frames 1001 or more)"},
      {800000, 100, "would make 8000 movies"},
      {kMostOutputFrames, 30000, nullptr},
      {kMostOutputFrames + 1.0, 30000, "the movies of one clip hold at most 1048576"},
      {1e12, 30000, "This clip would need 1000000000000 frames"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.outFrames << " frames split at " << r.splitFrames);
    const int frames = r.outFrames < 2e9 ? static_cast<int>(r.outFrames) : 1;
    const std::string why = splitRefusal(movieSplitFor(frames, r.splitFrames), r.outFrames, 25);
    if (!r.reason)
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(r.reason), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace quillon
