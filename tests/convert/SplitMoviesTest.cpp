#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/AtomicFile.h"
#include "base/Limits.h"
#include "convert/SplitMovies.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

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

  // The address one part gives the next: its file name alone, safe in a URL.
  struct Url {
    const char* path;
    const char* expected;
  } urls[] = {
      {"/clips/take-2.swf", "take-2.swf"},
      {"/clips/my take_1~.swf", "my%20take_1~.swf"},
      {"/a b/#1?x=%-1.swf", "%231%3Fx%3D%25-1.swf"},
      {"/clips/caf\xC3\xA9-3.swf", "caf%C3%A9-3.swf"},
  };
  for (const Url& u : urls) EXPECT_EQ(siblingMovieUrl(u.path), u.expected) << u.path;

  struct Split {
    int outFrames;
    unsigned splitFrames;
    int perMovie, movies;
  } splits[] = {{22500, 0, 22500, 1},     {22500, 16000, 16000, 2}, {32000, 16000, 16000, 2},
                {32001, 16000, 16000, 3}, {10, 10, 10, 1},          {7, 1, 1, 7}};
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

// A set lands whole or not at all: a name taken by a folder while the movies were made stops the
// landing before any movie is renamed, and no temporary file is left.
TEST(SplitMovies, ASetLandsWholeOrLeavesTheOldOneAsItWas) {
  test::TempDir dir;
  for (const char* name : {"clip-1.swf", "clip-2.swf", "clip-3.swf"})
    test::writeFileBytes(dir.file(name), {'o'});
  for (const bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "a name taken meanwhile" : "every name free");
    MovieSet set;
    for (const char* name : {"clip-1.swf", "clip-2.swf"}) {
      auto movie = std::make_unique<AtomicFile>(dir.file(name));
      ASSERT_TRUE(movie->open());
      std::fputs("new", movie->stream());
      ASSERT_TRUE(movie->complete());
      set.add(std::move(movie));
    }
    if (taken) {
      std::filesystem::remove(dir.file("clip-2.swf"));
      std::filesystem::create_directory(dir.file("clip-2.swf"));
    }
    const Status landed = set.land({dir.file("clip-3.swf")});
    const std::string& error = landed.reason();
    EXPECT_EQ(landed.ok(), !taken);
    const std::vector<uint8_t> first = test::readFileBytes(dir.file("clip-1.swf"));
    if (taken) {
      EXPECT_NE(error.find("clip-2.swf: it exists and is a directory"), std::string::npos) << error;
      EXPECT_EQ(first, std::vector<uint8_t>{'o'});
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"clip-1.swf", "clip-2.swf", "clip-3.swf"}));
      std::filesystem::remove(dir.file("clip-2.swf"));
    } else {
      EXPECT_EQ(first, (std::vector<uint8_t>{'n', 'e', 'w'}));
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"clip-1.swf", "clip-2.swf"}))
          << "the stale movie goes";
    }
  }
}

}  // namespace
}  // namespace quillon
