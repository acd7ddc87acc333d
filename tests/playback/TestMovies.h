#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/JpegDecode.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon::test {

/// One movie the playback checks make: an input (made at test time) converted by quillon-convert.
struct MovieCase {
  const char* name;
  const char* input;  ///< file name; its ending picks the source, as for a person
  int width, height;
  std::vector<std::string> options;  ///< for quillon-convert, before the input
  unsigned frames;                   ///< the movie's frame count
  unsigned rate;                     ///< its frame rate
  double soundSeconds;               ///< length of the sound track, 0 for none
  unsigned clipRate = 25;            ///< pictures a second of the clip made (a still has one)
};

/// The picture frame `frame` shows, by the number of the movie's bitmaps: a movie at a higher
/// rate than its clip shows each picture in several frames and defines it once.
[[nodiscard]] long pictureOfFrame(const MovieCase& c, long frame);
/// How many bitmaps the case's movie defines.
[[nodiscard]] long pictureCount(const MovieCase& c);

/// Test names and messages show a case by its name.
void PrintTo(const MovieCase& c, std::ostream* os);
[[nodiscard]] std::string movieCaseName(const testing::TestParamInfo<MovieCase>& info);

/// The movies: a still, an AVI with sound at 8 and at 25 frames per second (and with the size and
/// sound options, and one of a 10 per second clip), a 1920 × 1080
/// picture, an MPEG-1 and a QuickTime clip, and an MP4 and a WebM clip with sound. Every clip lasts 1 s at 25
/// frames per second and its frame n has red 8n (green grows to the right, blue downward), so each picture
/// can be told from every other by its colour.
[[nodiscard]] const std::vector<MovieCase>& movieCases();

/// A converted movie: its file, the file taken apart, and its pictures in frame order.
struct TestMovie {
  std::string path;
  SwfView swf;
  std::vector<RgbImage> pictures;
  std::string error;  ///< what went wrong making it; empty when made
};

/// Makes the case's input in `dir` and converts it.
[[nodiscard]] TestMovie makeMovie(const MovieCase& c, const TempDir& dir);

/// Runs a program with its arguments (no shell) and returns its exit status, -1 when it cannot
/// be started; what it prints on stdout goes into `output` when given.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

/// The program's full path when it is on PATH; empty otherwise.
[[nodiscard]] std::string findOnPath(const std::string& name);

/// True when the tests run in CI, where a missing player is a failure instead of a skip.
[[nodiscard]] bool inCi();

}  // namespace quillon::test
