#include "cli/StandardStreams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cli/CommandLine.h"
#include "sources/SourceSelection.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

const std::string kData = QUILLON_TEST_DATA_DIR;

/// Runs a shell command line; its exit status, or -1 when it did not exit.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text(const std::string& path) {
  const std::vector<uint8_t> bytes = test::readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A clip on standard input is read by the reader its own name would have chosen; a picture,
// animated or not, needs no name, as its reader knows it by its bytes.
TEST(StandardStreams, AClipIsKnownByItsFirstBytes) {
  const char* clips[] = {"avi/mjpeg_ima.avi",      "mpeg/system.mpg",       "mpeg/ibp.m1v",
                         "media/mpeg2.m2v",        "mov/photo-jpeg.mov",    "mov/h264.mov",
                         "media/h264_aac.mp4",     "media/vp8_vorbis.webm", "media/few_pictures_9h.mkv",
                         "media/h264_bframes.264", "media/hevc.h265",       "media/vp8.ivf",
                         "media/raw.y4m"};
  for (const char* clip : clips) {
    SCOPED_TRACE(clip);
    const std::vector<uint8_t> bytes = test::readFileBytes(kData + "/" + clip);
    const std::string ending = clipEndingOf(std::span(bytes.data(), std::min<size_t>(bytes.size(), 4096)));
    ASSERT_FALSE(ending.empty());
    EXPECT_EQ(sourceKindFor("standard-input." + ending), sourceKindFor(clip)) << ending;
  }
  for (const char* picture :
       {"bmp/bits24.bmp", "gif/animation.gif", "animations/moving.png", "animations/moving.webp",
        "stills/alpha.heic", "stills/lossless.avif", "stills/alpha.tif"}) {
    const std::vector<uint8_t> bytes = test::readFileBytes(kData + "/" + picture);
    EXPECT_EQ(clipEndingOf(bytes), "") << picture;
  }
}

// The program itself, fed through a pipe: whatever comes in on standard input converts as the
// file would, and -o - pours out exactly the movie a named output gets, nothing else, only once
// it is complete. No temporary file is left, and no file named "-" is made.
TEST(StandardStreams, RoundTripsThroughThePrograms) {
  const struct {
    const char* name;
    const char* fixture;
    const char* options;
    bool toOutput;  ///< -o -, else -o named.swf
    int status;
    const char* said;  ///< in stderr; "" for what a run on the file says
  } rows[] = {
      {"an AVI clip to standard output", "avi/mjpeg_ima.avi", "-r 8", true, 0, ""},
      {"a WebM clip with its sound to a file", "media/vp8_vorbis.webm", "-r 10", false, 0, ""},
      {"a QuickTime clip, as a video stream", "mov/photo-jpeg.mov", "--video-stream", true, 0, ""},
      {"a picture", "bmp/bits24.bmp", "-q 80", true, 0, ""},
      {"an animated GIF", "animations/disposal.gif", "-r 10", true, 0, ""},
      {"text", "bmp/NOTES.md", "", true, 1, "standard input: "},
      {"nothing", "/dev/null", "", true, 1, "standard input: "},
  };
  const std::string convert = QUILLON_CONVERT_PATH;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    const std::string fixture = row.fixture[0] == '/' ? row.fixture : kData + "/" + row.fixture;
    const std::string direct = dir.file("direct.swf");
    const std::string named = row.toOutput ? "-" : dir.file("named.swf");
    const std::string piped = "cd " + dir.path().string() + " && cat " + fixture +
                              " | TMPDIR=" + dir.file("tmp") + " " + convert + " " + row.options + " -o " +
                              named + " - > " + dir.file("out") + " 2> " + dir.file("err");
    EXPECT_EQ(shell(piped), row.status) << text(dir.file("err"));
    EXPECT_EQ(test::folderEntries(dir.file("tmp")), std::vector<std::string>{}) << "the spool is removed";
    if (row.status != 0) {
      EXPECT_NE(text(dir.file("err")).find(row.said), std::string::npos) << text(dir.file("err"));
      EXPECT_EQ(text(dir.file("out")), "");
      continue;
    }
    ASSERT_EQ(shell(convert + " " + row.options + " -o " + direct + " " + fixture + " > /dev/null 2> " +
                    dir.file("direct-err")),
              0);
    EXPECT_EQ(text(dir.file("err")), text(dir.file("direct-err")));
    const std::vector<uint8_t> movie = test::readFileBytes(row.toOutput ? dir.file("out") : named);
    EXPECT_TRUE(test::parseSwf(movie).valid);
    EXPECT_EQ(movie, test::readFileBytes(direct)) << "the same movie as from the file";
    if (!row.toOutput) {
      EXPECT_EQ(text(dir.file("out")), named + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("-")));
  }
}

// A standard output that cannot be written fails the run with the reason, and standard input
// that is a terminal is refused before anything is read.
TEST(StandardStreams, UnwritableOutputAndATerminalInputAreRefused) {
  test::TempDir dir;
  const std::string convert = QUILLON_CONVERT_PATH;
  EXPECT_EQ(shell(convert + " -o - " + kData + "/bmp/bits24.bmp >&- 2> " + dir.file("err")), 1);
  EXPECT_NE(text(dir.file("err")).find("standard output cannot be written"), std::string::npos)
      << text(dir.file("err"));

  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const int typing = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(typing, 0);
  RunConsole console;
  console.inFd = typing;
  std::ostringstream out, err;
  EXPECT_EQ(runCommandLine({"-o", dir.file("a.swf"), "-"}, out, err, console), 2);
  EXPECT_NE(err.str().find("standard input is a terminal"), std::string::npos) << err.str();
  ::close(typing);
  ::close(terminal);

  // Nor is a movie poured onto a terminal.
  console = RunConsole{};
  console.outIsTerminal = true;
  std::ostringstream out2, err2;
  EXPECT_EQ(runCommandLine({"-o", "-", kData + "/bmp/bits24.bmp"}, out2, err2, console), 2);
  EXPECT_NE(err2.str().find("would pour the movie onto the terminal"), std::string::npos) << err2.str();
  EXPECT_EQ(out2.str(), "");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"err"});
}

/// What the run left in its temporary folder: ThreadSanitizer's runtime puts a file of its own
/// there for a moment while a program starts, which is none of the run's.
std::vector<std::string> runEntries(const test::TempDir& dir) {
  std::vector<std::string> names;
  for (const std::string& name : dir.entries())
    if (!name.starts_with("tsan.")) names.push_back(name);
  return names;
}

// A stop signal while the run waits for standard input, half of a clip read, ends it with the
// signal's status and takes the spooled half with it; so does a second signal at once.
TEST(StandardStreams, AStopWhileWaitingForInputLeavesNothing) {
  const std::vector<uint8_t> clip = test::readFileBytes(kData + "/avi/mjpeg_ima.avi");
  for (int signals : {1, 2}) {
    SCOPED_TRACE(signals);
    test::TempDir dir;
    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    const std::string tmp = dir.path().string();
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(feed[0], STDIN_FILENO);
      ::close(feed[0]);
      ::close(feed[1]);
      ::setenv("TMPDIR", tmp.c_str(), 1);
      const int devNull = ::open("/dev/null", O_WRONLY);
      ::dup2(devNull, STDOUT_FILENO);
      ::execl(QUILLON_CONVERT_PATH, "quillon-convert", "-o", "-", "-", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(feed[0]);
    ASSERT_EQ(::write(feed[1], clip.data(), clip.size() / 2), static_cast<ssize_t>(clip.size() / 2));
    // The spool's folder is made before anything is read.
    for (int waited = 0; runEntries(dir).empty() && waited < 10000; ++waited) ::usleep(1000);
    ::usleep(20000);
    if (runEntries(dir).empty()) ::kill(child, SIGKILL);
    ASSERT_FALSE(runEntries(dir).empty());
    for (int k = 0; k < signals; ++k) ::kill(child, SIGINT);
    // A read that blocks would wait for the rest of the clip for ever.
    int status = 0;
    bool ended = false;
    for (int waited = 0; !ended && waited < 20000; ++waited) {
      ended = ::waitpid(child, &status, WNOHANG) == child;
      if (!ended) ::usleep(1000);
    }
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    ::close(feed[1]);
    ASSERT_TRUE(ended) << "the run went on waiting for its input";
    EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 130) ||
                (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT))
        << status;
    EXPECT_EQ(runEntries(dir), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quillon
