/*
 * Runs command lines through parseCommandLine and hands the parsed request to findRunCollision,
 * which returns an empty string when the run may go ahead and a refusal message otherwise. Nothing
 * is converted: the tests look only at that message. The first test checks which mixes of inputs,
 * sound file and naming options are refused, the second which option the refusal suggests. Both
 * are tables of argument lists whose paths lie in a temporary folder made anew for each test.
 */
#include "cli/RunCollisions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/TestFiles.h"

namespace quillon {
namespace {

TEST(RunCollisions, ARunThatWouldDestroyItsOwnInputsOrMoviesIsRefused) {
  test::TempDir dir;
  // Three arbitrary bytes serve as content, so the rows that tell clips from pictures cannot rest
  // on real media data. a.avi and a.mpg share a stem on purpose: both would make a.swf.
  for (const char* name : {"a.avi", "a.mpg", "b.bmp", "sound.wav"})
    test::writeFileBytes(dir.file(name), {1, 2, 3});
  const std::string a = dir.file("a.avi"), mpg = dir.file("a.mpg"), b = dir.file("b.bmp");
  const std::string wav = dir.file("sound.wav");
  // other has the same file name as b in a different folder, so the two clash only once
  // --output-dir sends both movies to out/b.swf.
  const std::string out = dir.file("out"), other = dir.file("sub/b.bmp");
  // The sub folder has to exist before other is written into it.
  std::filesystem::create_directories(dir.file("sub"));
  std::filesystem::create_directories(out);
  test::writeFileBytes(other, {1, 2, 3});
  // Several rows name paths that were never created, such as b.swf and a-2.bmp, so a clash must be
  // found from the names alone. With --split-frames, a.avi may write a-2.swf, which is also the
  // movie of a-2.bmp; a-02.bmp makes a-02.swf, a number with a leading zero that no split
  // produces.
  const struct {
    const char* name;
    // The arguments start at the first option or input, without a program name.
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
      // Movies sent elsewhere, or named with their inputs' extensions, meet by those names.
      {"whole names keep apart", {"--keep-extension", a, mpg, b}, nullptr},
      {"whole names of the same input", {"--keep-extension", b, b}, "made earlier in this run"},
      {"one folder for a clip and its namesake", {"--output-dir", out, a, mpg}, "made earlier in this run"},
      {"one folder, whole names", {"--output-dir", out, "--keep-extension", a, mpg}, nullptr},
      {"namesakes of two folders in one", {"--output-dir", out, b, other}, "made earlier in this run"},
      {"another folder spares the sound file",
       {"--output-dir", out, "--audio-file", dir.file("a.swf"), a},
       nullptr},
      {"the sound file beside", {"--audio-file", dir.file("a.swf"), a}, "would replace the sound file"},
      {"the folder's own input", {"--output-dir", out, b, out + "/b.swf"}, "would replace the input"},
      {"a split clip's movies in the folder",
       {"--output-dir", out, "--split-frames", "5", a, out + "/a-3.bmp"},
       "would replace the"},
      {"a whole name meets a split's",
       {"--keep-extension", "--split-frames", "5", a, dir.file("a.avi-2")},
       "would replace the"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    const auto request = parseCommandLine(row.args, error);
    // The request is dereferenced next, so a failed parse has to end the test here, with the
    // parser's message.
    ASSERT_TRUE(request) << error;
    const std::string clash = findRunCollision(*request);
    // Null is tested first because a null phrase must not reach find().
    if (!row.clash)
      EXPECT_EQ(clash, "");
    else
      EXPECT_NE(clash.find(row.clash), std::string::npos) << clash;
  }
}

// A refusal says which option would have kept the movies apart, and only an option that would.
TEST(RunCollisions, ARefusalNamesTheOptionThatAvoidsIt) {
  test::TempDir dir;
  for (const char* name : {"rose.png", "rose.gif", "b.bmp", "b.swf"})
    test::writeFileBytes(dir.file(name), {1});
  // For b.swf with b.bmp, the second input's movie would overwrite the first input; whole names
  // give b.swf.swf and b.bmp.swf, which keep apart. The same input twice gets one name under
  // either option, so no hint is due. In the last row both options are already given and the
  // output folder is the inputs' own.
  const struct {
    std::vector<std::string> args;
    const char* hint;  ///< null: no hint would help
  } rows[] = {
      {{dir.file("rose.png"), dir.file("rose.gif")},
       "(--keep-extension names each movie after its input's whole name: rose.gif.swf)"},
      {{dir.file("b.swf"), dir.file("b.bmp")},
       "(--keep-extension names each movie after its input's whole name: b.bmp.swf)"},
      {{dir.file("b.bmp"), dir.file("b.bmp")}, nullptr},
      {{"--keep-extension", dir.file("b.bmp"), dir.file("b.bmp.swf")},
       "(--output-dir DIR writes the movies to another folder)"},
      {{"--keep-extension", "--output-dir", dir.path().string(), dir.file("b.bmp"), dir.file("b.bmp.swf")},
       nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.back());
    std::string error;
    const auto request = parseCommandLine(row.args, error);
    ASSERT_TRUE(request) << error;
    const std::string clash = findRunCollision(*request);
    // Each row must be refused. Without this check an empty result would pass the rows with no
    // hint, since it holds no "--" either.
    ASSERT_NE(clash, "");
    if (row.hint)
      EXPECT_NE(clash.find(row.hint), std::string::npos) << clash;
    else
      EXPECT_EQ(clash.find("--"), std::string::npos) << clash;
  }
}

}  // namespace
}  // namespace quillon
