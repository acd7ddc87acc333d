#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

/// Runs a shell command line; its exit status, or -1 when it did not exit.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The README's GNU Parallel recipe, with the local machine as its only login, over a few inputs
// of each kind: every movie is the one a direct run writes, a rerun only converts what is left,
// and the exit status counts the inputs that failed.
TEST(BatchRecipe, GnuParallelConvertsEveryInputAndResumes) {
  ASSERT_EQ(shell("command -v parallel > /dev/null"), 0) << "scripts/install-deps.sh installs GNU Parallel";
  test::TempDir dir;
  const std::string data = QUILLON_TEST_DATA_DIR;
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"/avi/mjpeg_ima.avi", "a.avi"},
      {"/mpeg/system.mpg", "b.mpg"},
      {"/bmp/bits24.bmp", "c.bmp"},
      {"/mov/photo-jpeg.mov", "d.mov"},
  };
  {
    std::ofstream list(dir.file("inputs.txt"));
    for (const auto& [fixture, name] : inputs) {
      std::filesystem::copy_file(data + fixture, dir.file(name));
      list << dir.file(name) << '\n';
    }
  }
  const std::string convert = QUILLON_CONVERT_PATH;
  const std::string recipe = "parallel --will-cite --sshlogin 2/: --halt never " + convert +
                             " --skip-existing -j 2 -q 80 {} < " + dir.file("inputs.txt") + " > " +
                             dir.file("written.txt") + " 2> " + dir.file("messages.txt");
  const auto said = [&] {
    const std::vector<uint8_t> bytes = test::readFileBytes(dir.file("messages.txt"));
    return std::string(bytes.begin(), bytes.end());
  };
  ASSERT_EQ(shell(recipe), 0) << said();

  std::filesystem::create_directory(dir.file("direct"));
  for (const auto& [fixture, name] : inputs) {
    SCOPED_TRACE(name);
    const std::string movie = std::filesystem::path(dir.file(name)).replace_extension("swf").string();
    const std::string direct = dir.file("direct/" + name + ".swf");
    ASSERT_EQ(shell(convert + " -j 1 -q 80 -o " + direct + " " + dir.file(name) + " > /dev/null"), 0);
    EXPECT_TRUE(test::parseSwf(test::readFileBytes(movie)).valid);
    EXPECT_EQ(test::readFileBytes(movie), test::readFileBytes(direct));
  }

  // An interrupted batch: one movie missing, one cut short, one input broken.
  std::filesystem::remove(dir.file("b.swf"));
  std::filesystem::resize_file(dir.file("c.swf"), 40);
  std::filesystem::resize_file(dir.file("d.mov"), 100);
  std::filesystem::remove(dir.file("d.swf"));
  const std::vector<uint8_t> kept = test::readFileBytes(dir.file("a.swf"));
  EXPECT_EQ(shell(recipe), 1) << "parallel's status counts the failed inputs\n" << said();
  EXPECT_EQ(test::readFileBytes(dir.file("a.swf")), kept);
  EXPECT_TRUE(test::parseSwf(test::readFileBytes(dir.file("b.swf"))).valid);
  EXPECT_TRUE(test::parseSwf(test::readFileBytes(dir.file("c.swf"))).valid);
  EXPECT_FALSE(std::filesystem::exists(dir.file("d.swf")));
  // parallel prints each command's lines as it ends, in any order.
  std::ifstream written(dir.file("written.txt"));
  std::set<std::string> lines;
  for (std::string line; std::getline(written, line);) lines.insert(line);
  EXPECT_EQ(lines, (std::set<std::string>{dir.file("b.swf"), dir.file("c.swf")}))
      << "the complete a.swf is left alone";
}

// A full disk, played by a file-size limit on the program alone (the shell passes on the ignored
// signal, so the write fails instead of killing it): the run fails and says why, and neither a
// temporary file nor a changed movie is left, however many threads were at work.
TEST(FullDisk, FailsTheRunAndLeavesNothing) {
  for (const char* jobs : {"1", "7"}) {
    SCOPED_TRACE(testing::Message() << "--jobs " << jobs);
    test::TempDir dir;
    std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/avi/mjpeg_ima.avi",
                               dir.file("clip.avi"));
    test::writeFileBytes(dir.file("clip.swf"), {'o', 'l', 'd'});
    // 16 blocks of 512 bytes; the movie takes tens of kilobytes.
    const std::string command = "sh -c \"trap '' XFSZ; ulimit -f 16; exec " +
                                std::string(QUILLON_CONVERT_PATH) + " -j " + jobs + " -r 25 -q 90 " +
                                dir.file("clip.avi") + "\" > /dev/null 2> " + dir.file("messages.txt");
    EXPECT_EQ(shell(command), 1);
    const std::vector<uint8_t> said = test::readFileBytes(dir.file("messages.txt"));
    EXPECT_NE(std::string(said.begin(), said.end()).find("cannot write " + dir.file("clip.swf")),
              std::string::npos);
    EXPECT_EQ(test::readFileBytes(dir.file("clip.swf")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"clip.avi", "clip.swf", "messages.txt"}));
  }
}

// A disk that is really full: a 64 KiB file system of its own, mounted for the run alone, while
// clips are split into movies that all wait as temporary files. The run fails, says why, and
// leaves the file system as it found it.
TEST(FullDisk, ARealFullDiskLeavesNoTemporaryFile) {
  if (shell("unshare -m true 2> /dev/null") != 0)
    GTEST_SKIP() << "mounting needs a mount namespace of our own";
  test::TempDir dir;
  std::filesystem::create_directory(dir.file("disk"));
  const std::string disk = dir.file("disk");
  const std::string run =
      "mount -t tmpfs -o size=64k quillon " + disk + " && cp " + std::string(QUILLON_TEST_DATA_DIR) +
      "/media/few_pictures_9h.mkv " + disk + "/a.mkv && cp " + disk + "/a.mkv " + disk + "/b.mkv && " +
      std::string(QUILLON_CONVERT_PATH) + " -j 2 -r 25 --split-frames 30000 " + disk + "/a.mkv " + disk +
      "/b.mkv > /dev/null 2> " + dir.file("said.txt") + "; echo $? > " + dir.file("status.txt") + "; ls -A " +
      disk + " > " + dir.file("left.txt");
  ASSERT_EQ(shell("unshare -m sh -c '" + run + "'"), 0);
  const auto text = [&](const char* name) {
    const std::vector<uint8_t> bytes = test::readFileBytes(dir.file(name));
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(text("status.txt"), "1\n");
  EXPECT_NE(text("said.txt").find("no space left on device"), std::string::npos) << text("said.txt");
  EXPECT_EQ(text("left.txt"), "a.mkv\nb.mkv\n");
}

}  // namespace
}  // namespace quillon
