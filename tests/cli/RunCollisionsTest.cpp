#include "cli/RunCollisions.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/TestFiles.h"

namespace quillon {
namespace {

TEST(RunCollisions, ARunThatWouldDestroyItsOwnInputsOrMoviesIsRefused) {
  test::TempDir dir;
  for (const char* name : {"a.avi", "a.mpg", "b.bmp", "sound.wav"})
    test::writeFileBytes(dir.file(name), {1, 2, 3});
  const std::string a = dir.file("a.avi"), mpg = dir.file("a.mpg"), b = dir.file("b.bmp");
  const std::string wav = dir.file("sound.wav");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* clash;  ///< a phrase of the refusal; null when the run may go ahead
  } rows[] = {
      {"distinct movies", {a, b}, nullptr},
      {"two inputs making one movie", {a, mpg, b}, "made earlier in this run"},
      {"the same input twice", {b, b}, "made earlier in this run"},
      {"one movie spelled two ways", {a, dir.path().string() + "/./a.mpg"}, "made earlier in this run"},
      {"-o naming the sound file", {"--audio-file", wav, "-o", wav, a}, "would replace the sound file"},
      {"-o naming another input", {"-o", b, a}, nullptr},  // one input only: the conversion refuses it
      {"an input named like another's movie", {b, dir.file("b.swf")}, "would replace the input"},
      {"a sound file that is dropped again", {"--audio-file", wav, "--no-audio", "-o", wav, a}, nullptr},
      // A split clip's movies are numbered; how many there are is known only once it is open.
      {"a split clip's movie named like another's",
       {"--split-frames", "5", a, dir.file("a-2.bmp")},
       "would replace the movie of"},
      {"an input named like a split clip's movie",
       {"--split-frames", "5", dir.file("a-12.swf"), a},
       "would replace the"},
      {"a picture is never split", {"--split-frames", "5", b, dir.file("b-2.bmp")}, nullptr},
      {"numbers without a split", {a, dir.file("a-2.bmp")}, nullptr},
      {"a name that no split writes", {"--split-frames", "5", a, dir.file("a-02.bmp")}, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    const auto request = parseCommandLine(row.args, error);
    ASSERT_TRUE(request) << error;
    const std::string clash = findRunCollision(*request);
    if (!row.clash)
      EXPECT_EQ(clash, "");
    else
      EXPECT_NE(clash.find(row.clash), std::string::npos) << clash;
  }
}

}  // namespace
}  // namespace quillon
