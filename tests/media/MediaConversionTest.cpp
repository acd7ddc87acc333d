// Whole conversions of the clips in tests/data/media (see NOTES.md there), checked against
// FFmpeg's own decode of the same instants.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/AdpcmDecoder.h"
#include "convert/Generate.h"
#include "support/FfmpegPictures.h"
#include "support/JpegDecode.h"
#include "support/MovieStructure.h"
#include "support/RecordingUserInterface.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

constexpr uint16_t kDefineBitsJpeg2 = 21, kDefineSound = 14;
/// JPEG at quality 90 and the two programs' colour conversions stay above this; a neighbouring
/// picture of these clips (37 grey levels away) scores below 20 dB.
constexpr double kMinPsnr = 30.0;

std::string clip(const std::string& name) { return std::string(QUILLON_TEST_DATA_DIR) + "/" + name; }

/// FFmpeg's picture for `seconds` after the file's start: the first picture starting at or after
/// that instant, turned as a player turns it, widened with `filter` where the pixels are not
/// square.
test::RgbImage ffmpegPicture(const std::string& path, double seconds, int width, int height,
                             const std::string& filter) {
  char command[1024];
  std::snprintf(command, sizeof command,
                "ffmpeg -v error -nostdin -ss %.6f -i '%s' %s -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
                seconds, path.c_str(), filter.empty() ? "" : ("-vf " + filter).c_str());
  std::vector<test::RgbImage> pictures = test::rawPicturesFrom(command, width, height);
  return pictures.empty() ? test::RgbImage{width, height, {}} : std::move(pictures.front());
}

/// Every picture FFmpeg decodes from the file, in the order it presents them, untouched by the
/// times it would give them.
std::vector<test::RgbImage> ffmpegPictures(const std::string& path, int width, int height) {
  return test::rawPicturesFrom(
      "ffmpeg -v error -nostdin -i '" + path + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -", width,
      height);
}

std::vector<test::RgbImage> moviePictures(const test::SwfView& swf) {
  std::vector<test::RgbImage> pictures;
  for (const test::SwfTagView& tag : swf.tags)
    if (tag.code == kDefineBitsJpeg2) pictures.push_back(test::decodeJpeg(test::jpegOf(tag)));
  return pictures;
}

struct Sound {
  int rate = 0;
  std::vector<int16_t> samples;  // first channel only
};

Sound soundOf(const test::SwfView& swf) {
  static const int kRates[] = {5512, 11025, 22050, 44100};
  for (const test::SwfTagView& tag : swf.tags) {
    if (tag.code != kDefineSound || tag.body.size() < 7) continue;
    const uint8_t flags = tag.body[2];
    const int channels = (flags & 1) ? 2 : 1;
    const uint32_t frames = tag.body[3] | tag.body[4] << 8 | tag.body[5] << 16 | uint32_t{tag.body[6]} << 24;
    const test::DecodedSound decoded =
        test::decodeAdpcm(std::vector<uint8_t>(tag.body.begin() + 7, tag.body.end()), channels, frames);
    Sound sound;
    sound.rate = kRates[(flags >> 2) & 3];
    for (size_t i = 0; i < decoded.samples.size(); i += static_cast<size_t>(channels))
      sound.samples.push_back(decoded.samples[i]);
    return sound;
  }
  return {};
}

double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

TEST(MediaConversion, ClipsConvertInStepWithTheirSound) {
  struct Shown {
    int frame;       ///< output frame
    double seconds;  ///< the start of the picture it must show, from the file's start
  };
  struct Row {
    const char* file;
    unsigned rate;
    int frames;
    int width, height;
    std::vector<Shown> shown;
    const char* filter;  ///< what ffmpeg needs to show the pictures' display shape
    double toneSeconds;  ///< how long the 440 Hz tone plays from the movie's start; 0: no sound
  };
  const Row rows[] = {
      // At 10 frames per second frame 3 (0.3 s) shows the 25-per-second picture of 0.28 s.
      {"media/h264_aac.mp4", 10, 10, 64, 48, {{0, 0}, {3, 0.28}, {9, 0.88}}, "", 1.0},
      {"media/vp9_opus.mkv", 5, 5, 64, 48, {{0, 0.007}, {2, 0.407}, {4, 0.807}}, "", 1.0},
      {"media/vp8_vorbis.webm", 25, 25, 64, 48, {{1, 0.043}, {13, 0.523}, {24, 0.963}}, "", 1.0},
      // Pictures start at 0.1 N up to N = 4, then every 0.04 s from 0.5: frame 6 (0.6 s) shows
      // the picture of 0.58, frame 10 the one of 0.98.
      {"media/vfr.mp4", 10, 13, 64, 48, {{3, 0.3}, {6, 0.58}, {10, 0.98}, {12, 1.18}}, "", 0},
      {"media/rotated.mp4", 10, 4, 48, 64, {{0, 0}, {3, 0.28}}, "", 0},
      {"media/anamorphic.mp4", 10, 4, 64, 48, {{1, 0.08}, {3, 0.28}}, "scale=iw*2:ih", 0},
      // The video starts 0.3 s into the file: its first 0.3 s of sound are cut, and the last
      // 0.3 s of the movie, past the sound's end, are silent.
      {"media/late_video.mp4", 10, 10, 64, 48, {{0, 0.3}, {5, 0.78}}, "", 0.7},
      // MPEG-2 goes through the platform layer, MPEG-1 through our decoder; both files start
      // 0.011 s before their first picture, at 0.54 s on the stream's clock.
      {"media/mpeg2_mp2.mpg", 5, 5, 64, 48, {{0, 0.011}, {4, 0.811}}, "", 1.0},
      {"media/mpeg1_mp2.mpg", 5, 5, 64, 48, {{0, 0.011}, {4, 0.811}}, "", 1.0},
      {"media/aac.mov", 10, 10, 64, 48, {{0, 0}, {7, 0.68}}, "", 1.0},
      // 10 pictures over 276 chunks, the others empty ("drop frames"): chunk 150 shows the
      // picture of chunk 100.
      {"avi/drop_frames.avi", 5, 55, 32, 24, {{5, 1.0}, {30, 4.0}, {54, 10.0}}, "", 0},
      // MP3 as FFmpeg's AVI writer leaves it: no byte rate, block alignment 1152.
      {"avi/mp3_vbr.avi", 10, 4, 32, 24, {{0, 0}, {3, 0.28}}, "", 0.4},
      // Its sound header's rate and scale claim 12 hours: the sound is what decodes.
      {"avi/gigabyte_sound.avi", 10, 11, 16, 12, {{0, 0}, {5, 0.5}}, "", 1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    test::TempDir dir;
    const std::string input = dir.file(std::filesystem::path(row.file).filename().string());
    std::filesystem::copy_file(clip(row.file), input);
    ConversionSettings settings;
    settings.inputPath = input;
    settings.frameRate = row.rate;
    settings.quality = 90;
    test::RecordingUserInterface ui;
    ASSERT_TRUE(generate(settings, ui));
    const test::SwfView swf = test::readMovie(settings.outputPath);
    ASSERT_TRUE(swf.valid) << swf.error;
    EXPECT_EQ(static_cast<int>(swf.frameCount), row.frames);
    EXPECT_EQ(swf.xMax, row.width * 20);
    EXPECT_EQ(swf.yMax, row.height * 20);

    const std::vector<test::RgbImage> pictures = moviePictures(swf);
    ASSERT_EQ(static_cast<int>(pictures.size()), row.frames);
    for (const Shown& s : row.shown) {
      SCOPED_TRACE("frame " + std::to_string(s.frame));
      // A little before the picture's start, so that FFmpeg's first picture at or after the
      // instant is that one even where the stream's clock rounds.
      const test::RgbImage expected =
          ffmpegPicture(input, s.seconds - 0.002, row.width, row.height, row.filter);
      ASSERT_FALSE(expected.rgb.empty());
      EXPECT_GE(test::psnr(pictures[static_cast<size_t>(s.frame)], expected), kMinPsnr);
    }

    const Sound sound = soundOf(swf);
    if (row.toneSeconds == 0) {
      EXPECT_TRUE(sound.samples.empty());
      continue;
    }
    ASSERT_FALSE(sound.samples.empty());
    const double movieSeconds = static_cast<double>(row.frames) / row.rate;
    EXPECT_NEAR(static_cast<double>(sound.samples.size()) / sound.rate, movieSeconds, 1.0 / row.rate);
    const auto toneEnd = static_cast<size_t>(row.toneSeconds * sound.rate);
    const std::vector<int16_t> tone(
        sound.samples.begin(),
        sound.samples.begin() + static_cast<std::ptrdiff_t>(std::min(toneEnd, sound.samples.size())));
    EXPECT_NEAR(test::toneHz(tone, 1, sound.rate), 440.0, 440.0 * 0.03);
    if (toneEnd + sound.rate / 20 < sound.samples.size()) {
      EXPECT_LT(rms(sound.samples, toneEnd + static_cast<size_t>(sound.rate / 20), sound.samples.size()),
                300.0)
          << "the padding after the sound's end is silent";
    }
  }
}

// A stream that stores no times is sampled as an AVI clip is: frame k of a movie at r frames per
// second shows picture floor(k x rate / r), the rate being the stream's own. IVF and YUV4MPEG
// time their pictures by that rate, which must come to the same.
TEST(MediaConversion, StreamsWithoutTimesShowPicturesByTheirNumber) {
  struct Row {
    const char* file;
    int width, height;
    int64_t rateNum, rateDen;
    int pictures;
  };
  const Row rows[] = {
      {"mpeg2.m2v", 64, 48, 25, 1, 25},      {"mpeg2_bframes.m2v", 64, 48, 25, 1, 25},
      {"ntsc.m2v", 64, 48, 30000, 1001, 30}, {"h264_bframes.264", 64, 48, 25, 1, 25},
      {"hevc.h265", 64, 48, 25, 1, 25},      {"vp8.ivf", 64, 48, 25, 1, 25},
      {"raw.y4m", 32, 24, 25, 1, 25},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    test::TempDir dir;
    const std::string input = dir.file(row.file);
    std::filesystem::copy_file(clip(std::string("media/") + row.file), input);
    const std::vector<test::RgbImage> expected = ffmpegPictures(input, row.width, row.height);
    ASSERT_EQ(static_cast<int>(expected.size()), row.pictures);
    for (unsigned rate : {8u, 25u}) {
      SCOPED_TRACE(std::to_string(rate) + " frames per second");
      ConversionSettings settings;
      settings.inputPath = input;
      settings.frameRate = rate;
      settings.quality = 90;
      test::RecordingUserInterface ui;
      ASSERT_TRUE(generate(settings, ui));
      const test::SwfView swf = test::readMovie(settings.outputPath);
      ASSERT_TRUE(swf.valid) << swf.error;
      const int64_t frames = row.pictures * rate * row.rateDen / row.rateNum;
      EXPECT_EQ(static_cast<int64_t>(swf.frameCount), frames);
      const std::vector<test::RgbImage> pictures = moviePictures(swf);
      ASSERT_EQ(static_cast<int64_t>(pictures.size()), frames);
      for (int64_t k = 0; k < frames; ++k) {
        const int64_t shown = k * row.rateNum / (row.rateDen * rate);
        EXPECT_GE(test::psnr(pictures[static_cast<size_t>(k)], expected[static_cast<size_t>(shown)]),
                  kMinPsnr)
            << "frame " << k << " should show picture " << shown;
      }
    }
  }
}

TEST(MediaConversion, ThreadedDecodingGivesTheSameMovie) {
  // hd.mp4 is large enough for its decoder to take threads: the pictures must still come in
  // presentation order, and the movie must not depend on how many threads compress.
  test::TempDir dir;
  const std::string input = dir.file("hd.mp4");
  std::filesystem::copy_file(clip("media/hd.mp4"), input);
  std::vector<std::vector<uint8_t>> movies;
  // 0: one worker per hardware thread.
  for (unsigned jobs : {1u, 2u, 4u, 7u, 0u}) {
    ConversionSettings settings;
    settings.inputPath = input;
    settings.frameRate = 25;
    settings.jobs = jobs;
    test::RecordingUserInterface ui;
    ASSERT_TRUE(generate(settings, ui));
    movies.push_back(test::readFileBytes(settings.outputPath));
  }
  const test::SwfView swf = test::parseSwf(movies[0]);
  ASSERT_TRUE(swf.valid) << swf.error;
  EXPECT_EQ(swf.frameCount, 8u);
  EXPECT_EQ(swf.xMax, 1280 * 20);
  for (size_t run = 1; run < movies.size(); ++run) EXPECT_TRUE(movies[run] == movies[0]) << "run " << run;
  const std::vector<test::RgbImage> pictures = moviePictures(swf);
  ASSERT_EQ(pictures.size(), 8u);
  for (int frame : {1, 4, 7}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const test::RgbImage expected = ffmpegPicture(input, frame * 0.04 - 0.002, 1280, 720, "");
    ASSERT_FALSE(expected.rgb.empty());
    EXPECT_GE(test::psnr(pictures[static_cast<size_t>(frame)], expected), kMinPsnr);
  }
}

}  // namespace
}  // namespace quillon
