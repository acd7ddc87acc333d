/*
 * Runs moveFileReplacing over a table of targets, each row in its own temporary folder, and checks
 * both ends: after a move the target holds the new bytes and the source is gone, after a refusal
 * the target keeps its type and the source its bytes.
 */
#include "platform/FileMove.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    // No row sets both this and olderMovie; with neither, nothing exists at the target.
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
      // Without the node the target would be a free name, and the refusal expected below would not
      // be tested.
      ASSERT_TRUE(test::makeSpecialFile(*row.node, to));
    }
    // Taken before the move, so that a refused move which still replaced or removed the node shows
    // as a changed type.
    const mode_t before = test::fileType(to);
    EXPECT_EQ(moveFileReplacing(from, to), row.moved);
    if (row.moved) {
      EXPECT_EQ(test::readFileBytes(to), (std::vector<uint8_t>{'n', 'e', 'w'}));
      EXPECT_FALSE(std::filesystem::exists(from));
    } else {
      EXPECT_EQ(test::fileType(to), before);
      EXPECT_EQ(test::readFileBytes(from), (std::vector<uint8_t>{'n', 'e', 'w'}));
    }
  }
}

}  // namespace
}  // namespace quillon
