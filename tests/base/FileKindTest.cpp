#include "base/FileKind.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/NonRegularFiles.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

using test::SpecialKind;

TEST(FileKind, OnlyReadableRegularFilesAreTakenAsInputs) {
  test::TempDir dir;
  test::writeFileBytes(dir.file("clip.mpg"), {0, 0, 1, 0xB3});
  ASSERT_TRUE(test::makeSpecialFile(SpecialKind::Fifo, dir.file("fifo.mpg")));
  ASSERT_TRUE(test::makeSpecialFile(SpecialKind::Socket, dir.file("socket.bmp")));
  ASSERT_TRUE(test::makeSpecialFile(SpecialKind::Directory, dir.file("folder.avi")));
  struct Row {
    std::string path;
    const char* reason;  ///< a phrase of the refusal; null for an accepted input
    int errorNumber;     ///< what the readers' own open fails with
  };
  const Row rows[] = {
      {dir.file("clip.mpg"), nullptr, 0},
      // A FIFO without a writer would block a plain open for ever.
      {dir.file("fifo.mpg"), "FIFO", EINVAL},
      {dir.file("socket.bmp"), "socket", ENXIO},
      {dir.file("folder.avi"), "directory", EINVAL},
      {"/dev/zero", "character device", EINVAL},
      {dir.file("missing.mov"), "No such file", ENOENT},
      {"", "no file", ENOENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const std::string why = whyInputRefused(row.path);
    if (!row.reason)
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(row.reason), std::string::npos) << why;
    // The readers' own open agrees, and returns at once for the FIFO too.
    const Result<RegularFile> file = openRegularFile(row.path);
    EXPECT_EQ(file.ok(), row.reason == nullptr) << file.reason();
    EXPECT_EQ(file.failure().errorNumber, row.errorNumber);
    if (file) {
      unsigned char head[4] = {};
      EXPECT_EQ(std::fread(head, 1, 4, file->get()), 4u);
      EXPECT_EQ(head[3], 0xB3);
    }
  }
}

}  // namespace
}  // namespace quillon
