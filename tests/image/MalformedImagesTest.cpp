#include <gtest/gtest.h>

#include <filesystem>

#include "image/ImageFile.h"

namespace quillon {
namespace {

// Truncated files, wrong signatures, bad code sizes, lying lengths, impossible sizes: each must
// fail the load and leave the object empty, with or without alpha.
TEST(MalformedImages, EveryFileFailsCleanly) {
  const std::filesystem::path folder = std::filesystem::path(QUILLON_TEST_DATA_DIR) / "malformed-images";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    for (bool wantAlpha : {false, true}) {
      ImageFile image(entry.path().string());
      EXPECT_FALSE(image.load(wantAlpha));
      EXPECT_EQ(image.state(), ImageFile::State::Empty);
      EXPECT_EQ(image.getDib(), nullptr);
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace quillon
