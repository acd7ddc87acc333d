// --max-size and --scale: the movie's pictures against FFmpeg's own scaling of the same pictures,
// for clips (scaled on the compressing threads, and for a video stream on the coding one) and for
// stills; the same bytes at every thread count; the scaled pictures weighed against the budget.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/MemoryBudget.h"
#include "convert/Generate.h"
#include "support/FfmpegPictures.h"
#include "support/JpegDecode.h"
#include "support/MovieStructure.h"
#include "support/RecordingUserInterface.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

constexpr uint16_t kDefineBitsJpeg2 = 21;

/// Every picture FFmpeg makes of the file through `filter`, in presentation order.
std::vector<test::RgbImage> ffmpegPictures(const std::string& path, const std::string& filter, int width,
                                           int height) {
  const std::string command = "ffmpeg -v error -nostdin -i '" + path + "' -vf '" + filter +
                              "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -";
  return test::rawPicturesFrom(command, width, height);
}

std::vector<test::RgbImage> moviePictures(const test::SwfView& swf) {
  std::vector<test::RgbImage> pictures;
  for (const test::SwfTagView& tag : swf.tags)
    if (tag.code == kDefineBitsJpeg2)
      pictures.push_back(test::decodeJpeg(std::vector<uint8_t>(tag.body.begin() + 6, tag.body.end())));
  return pictures;
}

TEST(PictureResize, PicturesAreScaledAsFfmpegScalesThem) {
  struct Row {
    const char* name;
    PictureSizing sizing;
    int width, height;  ///< the movie's
    bool videoStream = false;
  };
  const Row rows[] = {
      {"clip.mp4", {.maxWidth = 320, .maxHeight = 240}, 320, 180},
      // An odd width from the aspect, rounded to the nearest pixel (426.67).
      {"clip.avi", {.scaleWidth = -1, .scaleHeight = 240}, 427, 240},
      {"clip.mp4", {.scaleWidth = 101, .scaleHeight = -1}, 101, 57},
      // Larger pictures too, when asked for a size; the bound then binds the height.
      {"clip.avi", {.scaleWidth = 1000, .scaleHeight = 700, .maxWidth = 2000, .maxHeight = 350}, 500, 350},
      // A picture smaller than the bound keeps its size and its bytes.
      {"clip.mp4", {.maxWidth = 1920, .maxHeight = 1080}, 854, 480},
      {"still.png", {.maxWidth = 100, .maxHeight = 100}, 100, 56},
      {"still.png", {.scaleWidth = 1, .scaleHeight = 1}, 1, 1},
      {"still.png", {.scaleWidth = 1000, .scaleHeight = -1}, 1000, 562},
      // Scaled in the step that turns the clip's pictures upright (48 x 64 once turned).
      {"rotated.mp4", {.scaleWidth = 24, .scaleHeight = -1}, 24, 32},
      {"clip.mp4", {.maxWidth = 200, .maxHeight = 200}, 200, 112, true},
  };
  test::TempDir dir;
  const std::string source = "testsrc2=size=854x480:rate=25:duration=0.4";
  ASSERT_TRUE(test::runQuietly("ffmpeg -v error -nostdin -y -f lavfi -i " + source + " -c:v mpeg4 -q:v 2 '" +
                               dir.file("clip.mp4") + "'"));
  ASSERT_TRUE(test::runQuietly("ffmpeg -v error -nostdin -y -f lavfi -i " + source + " -c:v mjpeg -q:v 2 '" +
                               dir.file("clip.avi") + "'"));
  ASSERT_TRUE(test::runQuietly("ffmpeg -v error -nostdin -y -f lavfi -i " + source + " -frames:v 1 '" +
                               dir.file("still.png") + "'"));
  std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/media/rotated.mp4",
                             dir.file("rotated.mp4"));
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " to " + std::to_string(row.width) + " x " +
                 std::to_string(row.height));
    ConversionSettings settings;
    settings.inputPath = dir.file(row.name);
    settings.requestedOutputPath = dir.file("movie.swf");
    settings.frameRate = 25;
    settings.quality = 95;
    settings.chroma = ChromaSampling::k444;
    settings.sizing = row.sizing;
    settings.videoStream = row.videoStream;
    test::RecordingUserInterface ui;
    ASSERT_TRUE(generate(settings, ui)) << ui.failureReason();
    const std::vector<uint8_t> bytes = test::readFileBytes(settings.outputPath);
    const test::SwfView swf = test::readMovie(settings.outputPath);
    ASSERT_TRUE(swf.valid) << swf.error;
    EXPECT_EQ(swf.xMax, row.width * 20);
    EXPECT_EQ(swf.yMax, row.height * 20);
    if (row.videoStream) {
      // FFmpeg reads the stream back at the movie's size.
      EXPECT_EQ(ffmpegPictures(settings.outputPath, "null", row.width, row.height).size(), 10u);
      continue;
    }
    const std::vector<test::RgbImage> pictures = moviePictures(swf);
    // FFmpeg scaling the clip's pictures once they are RGB, as ours are scaled from the decoded
    // picture (its default scaling of the 4:2:0 planes themselves softens these colour edges
    // differently: 27 dB against ours at 320 x 180), by area when they shrink.
    const bool grows = row.width > 854;
    const std::vector<test::RgbImage> expected =
        ffmpegPictures(settings.inputPath,
                       "format=rgb24,scale=" + std::to_string(row.width) + ":" + std::to_string(row.height) +
                           (grows ? ":flags=lanczos" : ":flags=area"),
                       row.width, row.height);
    ASSERT_EQ(pictures.size(), expected.size());
    for (size_t i = 0; i < pictures.size(); i += 3) {
      ASSERT_EQ(pictures[i].width, row.width);
      ASSERT_EQ(pictures[i].height, row.height);
      EXPECT_GE(test::psnr(pictures[i], expected[i]), 30.0) << "picture " << i;
    }
    if (row.width == 854) {
      settings.sizing = {};
      ASSERT_TRUE(generate(settings, ui));
      EXPECT_TRUE(test::readFileBytes(settings.outputPath) == bytes) << "a bound that fits changes nothing";
      settings.sizing = row.sizing;
    }
    // The same movie from one thread and from several.
    for (unsigned jobs : {1u, 3u}) {
      settings.jobs = jobs;
      ASSERT_TRUE(generate(settings, ui));
      EXPECT_TRUE(test::readFileBytes(settings.outputPath) == bytes) << jobs << " threads";
    }
  }
}

TEST(PictureResize, TheScaledPicturesCountAgainstTheMemoryBudget) {
  test::TempDir dir;
  const std::string clip = dir.file("clip.avi");
  ASSERT_TRUE(test::runQuietly(
      "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=0.2 -c:v mjpeg '" + clip +
      "'"));
  const uint64_t before = runMemoryBudget().total();
  runMemoryBudget().setTotal(uint64_t{96} << 20);
  // 6000 x 6000 pictures take 103 MiB each: the small clip converts, its enlargement cannot.
  ConversionSettings settings;
  settings.inputPath = clip;
  test::RecordingUserInterface ui;
  EXPECT_TRUE(generate(settings, ui)) << ui.failureReason();
  settings.sizing = {.scaleWidth = 6000, .scaleHeight = 6000};
  EXPECT_FALSE(generate(settings, ui));
  runMemoryBudget().setTotal(before);
  EXPECT_NE(ui.failureReason().find("pictures of 6000 \u00d7 6000 pixels needs"), std::string::npos)
      << ui.failureReason();
  EXPECT_NE(ui.failureReason().find("more than the memory budget of 96 MiB (see --memory, or --max-size"),
            std::string::npos)
      << ui.failureReason();
}

}  // namespace
}  // namespace quillon
