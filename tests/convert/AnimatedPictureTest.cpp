#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/Generate.h"
#include "support/RecordingUserInterface.h"
#include "support/MovieStructure.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

// An animation of more than one picture becomes a movie at the chosen frame rate, whatever its
// name, silent without a warning (an animation holds no sound); a one-picture file stays a still,
// a one-frame movie at the still rate of 12.
TEST(AnimatedPicture, AnimationsBecomeMoviesAndOnePictureStaysAStill) {
  struct Row {
    const char* fixture;  ///< in tests/data/animations
    const char* name;     ///< the input's name in a fresh folder
    unsigned frameRate;
    unsigned rate, frames;  ///< what the movie's header says
    int width, height;
  };
  const Row rows[] = {
      {"disposal.gif", "disposal.gif", 10, 10, 6, 9, 7},
      {"moving.webp", "moving", 8, 8, 7, 11, 7},  // 800 ms: 6.4 frames, the last one kept
      {"moving.png", "moving.apng.part", 2, 2, 3, 11, 7},
      {"one_picture.gif", "one_picture.gif", 10, 12, 1, 4, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    ConversionSettings settings;
    settings.inputPath = dir.file(row.name);
    std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/animations/" + row.fixture,
                               settings.inputPath);
    settings.frameRate = row.frameRate;
    test::RecordingUserInterface ui;
    ASSERT_TRUE(generate(settings, ui)) << (ui.messages.empty() ? "" : ui.messages[0].detail);
    EXPECT_EQ(ui.warnings, std::vector<std::string>{});
    const test::SwfView swf = test::readMovie(settings.outputPath);
    ASSERT_TRUE(swf.valid) << swf.error;
    EXPECT_EQ(swf.frameRate, row.rate);
    EXPECT_EQ(swf.frameCount, row.frames);
    EXPECT_EQ(swf.xMax, row.width * 20);
    EXPECT_EQ(swf.yMax, row.height * 20);
  }
}

}  // namespace
}  // namespace quillon
