// A QuickTime movie through the whole conversion: the movie's frames are its 10-per-second
// samples, each showing the picture of its time, and the movie's own sound is never taken.

#include <gtest/gtest.h>

#include <filesystem>

#include "convert/Generate.h"
#include "support/JpegDecode.h"
#include "support/RecordingUserInterface.h"
#include "support/MovieStructure.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

constexpr uint16_t kDefineBitsJpeg2 = 21, kDefineSound = 14, kShowFrame = 1;

double meanGrey(const test::RgbImage& image) {
  double sum = 0;
  for (uint8_t v : image.rgb) sum += v;
  return sum / static_cast<double>(image.rgb.size());
}

/// photo-jpeg.mov: 1 s of flat grey pictures at 30 per second, picture n of luma 16 + 7n, with a
/// sound track. At 10 frames per second frame k shows picture 3k, of grey (21k) × 255 / 219;
/// neighbouring pictures lie 8 grey levels apart, so 3 levels of JPEG error still name the picture.
TEST(QuickTimeConversionTest, FrameKOfTheMovieShowsThePictureAtKTenthsOfASecond) {
  test::TempDir dir;
  const std::string input = dir.file("clip.mov");
  std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/mov/photo-jpeg.mov", input);
  ConversionSettings settings;
  settings.inputPath = input;
  settings.frameRate = 10;
  settings.quality = 90;
  settings.encodeAudio = 1;  // asks for the clip's own sound
  test::RecordingUserInterface ui;
  ASSERT_TRUE(generate(settings, ui));
  EXPECT_EQ(settings.encodeAudio, 1);
  EXPECT_EQ(settings.outputPath, dir.file("clip.swf"));

  const test::SwfView swf = test::readMovie(settings.outputPath);
  ASSERT_TRUE(swf.valid) << swf.error;
  EXPECT_EQ(swf.frameCount, 10u);
  EXPECT_EQ(swf.xMax, 48 * 20);
  EXPECT_EQ(swf.yMax, 32 * 20);
  std::vector<double> greys;
  int shown = 0, sounds = 0;
  for (const test::SwfTagView& tag : swf.tags) {
    if (tag.code == kDefineSound) ++sounds;
    if (tag.code == kShowFrame) ++shown;
    if (tag.code != kDefineBitsJpeg2) continue;
    const test::RgbImage image = test::decodeJpeg(jpegOf(tag));
    ASSERT_EQ(image.width, 48);
    ASSERT_EQ(image.height, 32);
    greys.push_back(meanGrey(image));
  }
  EXPECT_EQ(shown, 10);
  EXPECT_EQ(sounds, 1);  // the movie's own sound track
  ASSERT_EQ(greys.size(), 10u);
  for (size_t k = 0; k < greys.size(); ++k)
    EXPECT_NEAR(greys[k], 21.0 * static_cast<double>(k) * 255 / 219, 3.0) << "frame " << k;
}

TEST(QuickTimeConversionTest, UndecodableMovieFailsWithoutOutput) {
  for (const char* file : {"wiped-samples", "empty-track"}) {
    SCOPED_TRACE(file);
    test::TempDir dir;
    const std::string input = dir.file("bad.mov");
    std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/mov/bad/" + file + ".mov", input);
    ConversionSettings settings;
    settings.inputPath = input;
    test::RecordingUserInterface ui;
    EXPECT_FALSE(generate(settings, ui));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "Failed to convert video.");
    EXPECT_TRUE(settings.outputPath.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.swf")));
  }
}

}  // namespace
}  // namespace quillon
