/*
 * Two tables of cases pin how a movie's number enters its path and how a clip's frames are divided
 * among movies.
 */
#include <gtest/gtest.h>

#include <string>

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

  // A split of 0 keeps the clip whole. Otherwise the movie count rounds up: 32,000 frames at
  // 16,000 make 2 movies, while 32,001 make 3, the last left with one frame.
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
}

}  // namespace
}  // namespace quillon
