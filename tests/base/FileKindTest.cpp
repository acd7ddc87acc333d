#include "base/FileKind.h"

#include <gtest/gtest.h>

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
  };
  const Row rows[] = {
      {dir.file("clip.mpg"), nullptr},
      // A FIFO without a writer would block a plain open for ever.
      {dir.file("fifo.mpg"), "FIFO"},
      {dir.file("socket.bmp"), "socket"},
      {dir.file("folder.avi"), "directory"},
      {"/dev/zero", "character device"},
      {dir.file("missing.mov"), "No such file"},
      {"", "no file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const std::string why = whyInputRefused(row.path);
    if (!row.reason)
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(row.reason), std::string::npos) << why;
    // The readers' own open agrees, and returns at once for the FIFO too.
    std::FILE* file = openRegularFile(row.path);
    EXPECT_EQ(file != nullptr, row.reason == nullptr);
    if (file) {
      unsigned char head[4] = {};
      EXPECT_EQ(std::fread(head, 1, 4, file), 4u);
      EXPECT_EQ(head[3], 0xB3);
      std::fclose(file);
    }
  }
}

}  // namespace
}  // namespace quillon
