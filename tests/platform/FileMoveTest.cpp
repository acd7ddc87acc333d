/*
 * Moves a file onto targets of several kinds, first inside one temporary folder and then from
 * /dev/shm into such a folder, and checks both ends afterwards. Each test walks a table whose rows
 * set up source and target, call moveFileReplacing once and say whether it should succeed. The
 * first test reads the error from the returned Status, the second from errno.
 */
#include "platform/FileMove.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>

#include <optional>

#include "support/NonRegularFiles.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

using test::SpecialKind;

TEST(FileMove, MovesOverRegularFilesOnlyAndLosesNothingOtherwise) {
  const struct {
    const char* name;
    bool olderMovie;                  ///< a regular file is at the target
    std::optional<SpecialKind> node;  ///< or a node of this kind
    bool moved;
  } rows[] = {
      {"to a new name", false, std::nullopt, true},
      {"over an older movie", true, std::nullopt, true},
      {"over a FIFO", false, SpecialKind::Fifo, false},
      {"over a socket", false, SpecialKind::Socket, false},
      {"over a folder", false, SpecialKind::Directory, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    const std::string from = dir.file("movie.swf"), to = dir.file("saved.swf");
    test::writeFileBytes(from, {'n', 'e', 'w'});
    if (row.olderMovie) test::writeFileBytes(to, {'o', 'l', 'd'});
    if (row.node) {
      ASSERT_TRUE(test::makeSpecialFile(*row.node, to));
    }
    // Taken before the move, so a refused move can be shown to have left the same kind of node at
    // the target.
    const mode_t before = test::fileType(to);
    const Status moved = moveFileReplacing(from, to);
    EXPECT_EQ(moved.ok(), row.moved);
    if (!row.moved) {
      EXPECT_EQ(moved.failure().errorNumber, EEXIST) << "the dialog quotes the system's words";
    }
    if (row.moved) {
      EXPECT_EQ(test::readFileBytes(to), (std::vector<uint8_t>{'n', 'e', 'w'}));
      EXPECT_FALSE(std::filesystem::exists(from));
    } else {
      EXPECT_EQ(test::fileType(to), before);
      EXPECT_EQ(test::readFileBytes(from), (std::vector<uint8_t>{'n', 'e', 'w'}));
    }
  }
}

// Between file systems there is no rename: the bytes go to a temporary file beside the target,
// which is renamed into place, and only then is the source removed. A failure loses neither file.
TEST(FileMove, AcrossFileSystemsCopiesThenRemovesAndFailsWithItsReason) {
  struct stat shm {
  }, tmp{};
  test::TempDir dir;
  // Differing st_dev values prove two file systems; on a single one a plain rename would do and
  // the copy would go untested.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system to move across";
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::string elsewhere = "/dev/shm/quillon-move-" + std::to_string(::getpid());
  std::filesystem::create_directories(elsewhere);
  const std::vector<uint8_t> bytes(3 << 20, 0x5A);  // more than one copy buffer
  const struct {
    const char* name;
    bool sourceThere;
    bool olderTarget;
    bool moved;
    int error;
  } rows[] = {
      {"to a new name", true, false, true, 0},
      {"over an older movie", true, true, true, 0},
      {"from a file that is not there", false, true, false, ENOENT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string from = elsewhere + "/movie.swf", to = dir.file("saved.swf");
    std::filesystem::remove(from);
    if (row.sourceThere) test::writeFileBytes(from, bytes);
    if (row.olderTarget) test::writeFileBytes(to, {'o', 'l', 'd'});
    // Cleared first and read straight after the move, before other calls can change it, so ENOENT
    // in the last row comes from the move itself.
    errno = 0;
    EXPECT_EQ(moveFileReplacing(from, to).ok(), row.moved);
    const int error = errno;
    if (!row.moved) {
      EXPECT_EQ(error, row.error);
    }
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    EXPECT_EQ(test::readFileBytes(to), row.moved ? bytes : old);
    // Holds for every row: the source was either moved away or, in the last row, never there.
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(test::folderEntries(dir.path().string()), (std::vector<std::string>{"saved.swf"}))
        << "a temporary file was left";
    // Rows share one folder, so the target goes before the next row decides whether an older one
    // exists.
    std::filesystem::remove(to);
  }
  std::filesystem::remove_all(elsewhere);
}

}  // namespace
}  // namespace quillon
