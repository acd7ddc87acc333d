// Clips of every size from 1 x 1 up, in each container and codec family the sources read: the
// movie is the same bytes at every job count and on every run, and its pictures match FFmpeg's
// own decode at the right-hand and bottom edges as well as they do inside. Pictures whose width
// is not a whole number of the converters' pixel blocks are where leftover memory, or writes
// past a row, would show.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/Generate.h"
#include "support/FfmpegPictures.h"
#include "support/JpegDecode.h"
#include "support/RecordingUserInterface.h"
#include "support/SwfListing.h"
#include "support/TestClips.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

constexpr uint16_t kShowFrame = 1, kDefineBitsJpeg2 = 21;
/// Columns and rows at the right and bottom edges held to the same standard as the rest.
constexpr int kEdge = 8;
/// JPEG at quality 95 with full colour and the two programs' colour conversions stay above this
/// anywhere in the pattern; a column of black or of another picture scores far below it.
constexpr double kMinPsnr = 25.0;
/// How much worse an edge may be than the inside of the same picture.
constexpr double kEdgeSlack = 4.0;
/// Pictures of each clip.
constexpr int kFrames = 5;

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{1, 1},     {2, 2},     {17, 13},    {36, 24},
                           {426, 240}, {854, 480}, {1366, 768}, {1918, 1080}};

/// Every picture of the clip as FFmpeg's command line decodes it.
std::vector<test::RgbImage> ffmpegPictures(const std::string& path, int width, int height) {
  const std::string command = "ffmpeg -v error -nostdin -i '" + path + "' -f rawvideo -pix_fmt rgb24 -";
  return test::rawPicturesFrom(command, width, height);
}

/// PSNR over the pixels `chosen` says, in dB: 99 where they are equal, none where no pixel is chosen.
template <class Chosen>
std::optional<double> psnrWhere(const test::RgbImage& a, const test::RgbImage& b, Chosen chosen) {
  double sum = 0;
  size_t count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (!chosen(x, y)) continue;
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(a.at(x, y)[c]) - static_cast<double>(b.at(x, y)[c]);
        sum += d * d;
      }
      count += 3;
    }
  if (count == 0) return std::nullopt;
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

struct Family {
  const char* file;
  const char* encode;     ///< ffmpeg's output options
  const char* oddEncode;  ///< those for odd sizes, where the codec wants even ones; null: the same
  int sampleRate;         ///< pictures a second the source takes from the clip; 0: all of them
};

constexpr int kClipRate = 25;

/// The clip's picture that movie frame `frame` shows, the movie playing at the clip's rate.
size_t shownPicture(const Family& family, size_t frame) {
  if (family.sampleRate == 0) return frame;
  const size_t sample = frame * static_cast<size_t>(family.sampleRate) / kClipRate;
  return sample * kClipRate / static_cast<size_t>(family.sampleRate);
}

/// Converts each size of `family` at every job count, twice at one, and checks the movies and
/// their pictures.
void checkEverySize(const Family& family) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::string(family.file) + " at " + std::to_string(size.width) + " x " +
                 std::to_string(size.height));
    const bool odd = size.width % 2 || size.height % 2;
    test::TempDir dir;
    const std::string clip = dir.file(family.file);
    ASSERT_TRUE(test::makeTestClip(clip, size.width, size.height, kFrames,
                                   odd && family.oddEncode ? family.oddEncode : family.encode));

    std::vector<uint8_t> first;
    int run = 0;
    for (const unsigned jobs : {1u, 2u, 4u, 7u, 0u, 1u}) {
      SCOPED_TRACE("--jobs " + std::to_string(jobs));
      ConversionSettings settings;
      settings.inputPath = clip;
      settings.requestedOutputPath = dir.file("movie-" + std::to_string(run++) + ".swf");
      settings.frameRate = kClipRate;
      settings.quality = 95;
      settings.chroma = ChromaSampling::k444;
      settings.jobs = jobs;
      test::RecordingUserInterface ui;
      ASSERT_TRUE(generate(settings, ui));
      std::vector<uint8_t> movie = test::readFileBytes(settings.outputPath);
      if (first.empty())
        first = std::move(movie);
      else
        EXPECT_TRUE(movie == first) << "the movie differs from the first run's";
    }

    const test::SwfView swf = test::parseSwf(first);
    ASSERT_TRUE(swf.valid) << swf.error;
    ASSERT_EQ(swf.xMax, size.width * 20);
    // Each frame's picture: the bitmap it defines, or, where it shows the picture before it
    // again, that one.
    std::vector<test::RgbImage> pictures;
    test::RgbImage shown;
    for (const test::SwfTagView& tag : swf.tags) {
      if (tag.code == kDefineBitsJpeg2) shown = test::decodeJpeg(test::jpegOf(tag));
      if (tag.code == kShowFrame) pictures.push_back(shown);
    }
    const std::vector<test::RgbImage> expected = ffmpegPictures(clip, size.width, size.height);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
    const int edgeX = std::max(0, size.width - kEdge), edgeY = std::max(0, size.height - kEdge);
    for (size_t n = 0; n < pictures.size(); ++n) {
      SCOPED_TRACE("picture " + std::to_string(n));
      const test::RgbImage& got = pictures[n];
      const test::RgbImage& want = expected[shownPicture(family, n)];
      ASSERT_EQ(got.width, size.width);
      ASSERT_EQ(got.height, size.height);
      // A picture no larger than the edges is all edge, and is held to the floor alone.
      const std::optional<double> inside =
          psnrWhere(got, want, [&](int x, int y) { return x < edgeX && y < edgeY; });
      const double floor = inside ? std::max(kMinPsnr, std::min(*inside, 99.0) - kEdgeSlack) : kMinPsnr;
      if (inside) {
        EXPECT_GE(*inside, kMinPsnr);
      }
      EXPECT_GE(*psnrWhere(got, want, [&](int x, int) { return x >= edgeX; }), floor) << "right-hand columns";
      EXPECT_GE(*psnrWhere(got, want, [&](int, int y) { return y >= edgeY; }), floor) << "bottom rows";
    }
  }
}

TEST(PictureSizes, AviMpeg4) { checkEverySize({"clip.avi", "-c:v mpeg4 -q:v 2", nullptr, 0}); }
TEST(PictureSizes, AviMotionJpeg) {
  checkEverySize({"clip.avi", "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p", nullptr, 0});
}
TEST(PictureSizes, AviUncompressed) {
  checkEverySize({"clip.avi", "-c:v rawvideo -pix_fmt bgr24", nullptr, 0});
}
TEST(PictureSizes, Mp4H264) {
  checkEverySize(
      {"clip.mp4", "-c:v libx264 -crf 10 -pix_fmt yuv420p", "-c:v libx264 -crf 10 -pix_fmt yuv444p", 0});
}
TEST(PictureSizes, WebmVp9) {
  checkEverySize(
      {"clip.webm", "-c:v libvpx-vp9 -crf 10 -b:v 0 -deadline realtime -pix_fmt yuv420p", nullptr, 0});
}
TEST(PictureSizes, MkvFfv1Chroma420) {
  checkEverySize({"clip.mkv", "-c:v ffv1 -pix_fmt yuv420p", nullptr, 0});
}
TEST(PictureSizes, MkvFfv1Chroma444) {
  checkEverySize({"clip.mkv", "-c:v ffv1 -pix_fmt yuv444p", nullptr, 0});
}
// QuickTime movies are sampled 10 times a second, whatever their own rate.
TEST(PictureSizes, QuickTimeH264) {
  checkEverySize(
      {"clip.mov", "-c:v libx264 -crf 10 -pix_fmt yuv420p", "-c:v libx264 -crf 10 -pix_fmt yuv444p", 10});
}

}  // namespace
}  // namespace quillon
