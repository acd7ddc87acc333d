#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

bool anyTemporaryFile(const test::TempDir& dir) {
  for (const std::string& name : dir.entries())
    if (name.starts_with(".quillon-")) return true;
  return false;
}

/// Waits for the child to end, at most a minute; its wait status, or -1 when it had to be killed.
int waitFor(pid_t child) {
  int status = 0;
  for (auto waited = 0ms; waited < 60s; waited += 1ms) {
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(1ms);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -1;
}

// Every way a run can end leaves no temporary file, whatever it was writing: three clips
// converted side by side, each split into movies that all wait as temporary files until the last
// is written. A stop signal ends the run with its status; a second one at any moment ends it at
// once, by that signal; a closed standard output and a file-size limit fail the run with a
// message instead of killing it.
TEST(RunEndings, NoWayOfEndingLeavesATemporaryFile) {
  constexpr int kBySignal = -2;  ///< ended by a signal sent, or with its status if it ended first
  const struct {
    const char* name;
    std::vector<int> signals;
    std::chrono::milliseconds between;  ///< from the first signal to the second
    bool closedOutput;
    int fileBlocks;  ///< ulimit -f, or 0
    int status;      ///< exit status expected
    const char* said;
  } rows[] = {
      {"SIGINT", {SIGINT}, 0ms, false, 0, 130, ""},
      {"SIGTERM", {SIGTERM}, 0ms, false, 0, 143, ""},
      {"SIGHUP", {SIGHUP}, 0ms, false, 0, 129, ""},
      {"SIGQUIT", {SIGQUIT}, 0ms, false, 0, 131, ""},
      // Two of one kind sent together arrive as one; two kinds arrive as two.
      {"SIGTERM and SIGINT at once", {SIGTERM, SIGINT}, 0ms, false, 0, kBySignal, ""},
      {"a second SIGINT at once", {SIGINT, SIGINT}, 0ms, false, 0, kBySignal, ""},
      {"a second SIGTERM 1 ms later", {SIGTERM, SIGTERM}, 1ms, false, 0, kBySignal, ""},
      {"a second SIGHUP 20 ms later", {SIGHUP, SIGHUP}, 20ms, false, 0, kBySignal, ""},
      {"SIGINT, then SIGQUIT", {SIGINT, SIGQUIT}, 5ms, false, 0, kBySignal, ""},
      {"a closed standard output", {}, 0ms, true, 0, 1, "its standard output cannot be written"},
      {"a file-size limit", {}, 0ms, false, 16, 1, ": file too large"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    pid_t child = -1;
    // On a loaded machine the whole run can end between two looks at the folder; a run that was
    // never seen writing says nothing of how it ends, so it is run again.
    for (int attempt = 0; attempt < 3 && child < 0; ++attempt) {
      for (const std::string& name : dir.entries()) std::filesystem::remove(dir.file(name));
      // The short clip is written first, so that a closed output is met while the others convert.
      std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/avi/mjpeg_ima.avi",
                                 dir.file("a.avi"));
      for (const char* name : {"b.mkv", "c.mkv"})
        std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/media/few_pictures_9h.mkv",
                                   dir.file(name));
      std::string command = "exec " + std::string(QUILLON_CONVERT_PATH) +
                            " -j 3 -r 25 --split-frames 30000 " + dir.file("a.avi") + " " +
                            dir.file("b.mkv") + " " + dir.file("c.mkv") + " 2> " + dir.file("said.txt");
      if (row.fileBlocks > 0) command = "ulimit -f " + std::to_string(row.fileBlocks) + "; " + command;
      if (!row.closedOutput) command += " > /dev/null";
      int output[2];
      ASSERT_EQ(::pipe(output), 0);
      const pid_t started = ::fork();
      if (started == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      // Nobody will read the movies' names.
      ::close(output[0]);
      ::close(output[1]);
      if (row.signals.empty()) {
        child = started;
        break;
      }
      bool ended = false;
      int early = 0;
      for (auto waited = 0ms; !anyTemporaryFile(dir) && waited < 30s; waited += 1ms) {
        if (::waitpid(started, &early, WNOHANG) == started) {
          ended = true;
          break;
        }
        std::this_thread::sleep_for(1ms);
      }
      if (ended || !anyTemporaryFile(dir)) {
        if (!ended) {
          ::kill(started, SIGKILL);
          ::waitpid(started, &early, 0);
        }
        const std::vector<uint8_t> said = test::readFileBytes(dir.file("said.txt"));
        std::printf("attempt %d: the run was not seen writing (wait status %d): %s\n", attempt + 1, early,
                    std::string(said.begin(), said.end()).c_str());
        continue;
      }
      child = started;
      ::kill(child, row.signals[0]);
      if (row.signals.size() > 1) {
        std::this_thread::sleep_for(row.between);
        ::kill(child, row.signals[1]);
      }
    }
    ASSERT_GE(child, 0) << "the run was never seen writing";
    const int status = waitFor(child);
    ASSERT_NE(status, -1) << "the run did not end";
    if (row.status == kBySignal) {
      // Signals sent together arrive in either order.
      bool bySent = false;
      for (int signal : row.signals)
        bySent = bySent || (WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
                 (WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal);
      EXPECT_TRUE(bySent) << "wait status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
      EXPECT_EQ(WEXITSTATUS(status), row.status);
    }
    const std::vector<uint8_t> said = test::readFileBytes(dir.file("said.txt"));
    EXPECT_NE(std::string(said.begin(), said.end()).find(row.said), std::string::npos)
        << std::string(said.begin(), said.end());
    EXPECT_FALSE(anyTemporaryFile(dir));
    for (const std::string& name : dir.entries())
      if (name.ends_with(".swf")) {
        EXPECT_TRUE(test::parseSwf(test::readFileBytes(dir.file(name))).valid) << name;
      }
  }
}

}  // namespace
}  // namespace quillon
