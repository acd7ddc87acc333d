// --start and --duration: a stretch of each kind of clip, checked against the movie of the whole
// clip (the very pictures and sound of those frames) and against FFmpeg's own pictures of the
// same instants. The clips are made here by FFmpeg: four seconds of a moving test picture with a
// rising tone, so that a picture or a sound taken from the wrong instant shows.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/AdpcmDecoder.h"
#include "audio/StreamTiming.h"
#include "cli/ClipOptions.h"
#include "convert/Generate.h"
#include "support/FfmpegPictures.h"
#include "support/JpegDecode.h"
#include "support/MovieStructure.h"
#include "support/RecordingUserInterface.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

constexpr uint16_t kShowFrame = 1, kDefineSound = 14, kDefineBitsJpeg2 = 21;

/// Four seconds of 96 x 64 at 25 pictures a second with a tone rising from 300 Hz, in `name`'s
/// container; the MPEG-1 file goes through our own decoder, the others through the platform's.
bool makeClip(const std::string& path, const std::string& codecs) {
  return test::runQuietly(
      "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=96x64:rate=25:duration=4 -f lavfi -i "
      "\"aevalsrc=0.5*sin(2*PI*(300*t+100*t*t)):s=22050:d=4\" " +
      codecs + " '" + path + "'");
}

/// Every picture FFmpeg decodes from the clip, in presentation order.
std::vector<test::RgbImage> ffmpegPictures(const std::string& path, int width, int height) {
  const std::string command =
      "ffmpeg -v error -nostdin -i '" + path + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -";
  return test::rawPicturesFrom(command, width, height);
}

/// What a movie shows, frame by frame, and the sound it starts.
struct Shown {
  std::vector<std::vector<uint8_t>> frames;  ///< each frame's JPEG stream
  int soundRateCode = -1;
  uint32_t soundFrames = 0;
  std::vector<int16_t> sound;  ///< decoded, first channel
};

Shown shownBy(const std::string& path) {
  const test::SwfView swf = test::readMovie(path);
  EXPECT_TRUE(swf.valid) << swf.error;
  Shown shown;
  std::vector<uint8_t> current;
  for (const test::SwfTagView& tag : swf.tags) {
    if (tag.code == kDefineBitsJpeg2) current.assign(tag.body.begin() + 2, tag.body.end());
    if (tag.code == kShowFrame) shown.frames.push_back(current);
    if (tag.code == kDefineSound && tag.body.size() > 7) {
      const int channels = (tag.body[2] & 1) ? 2 : 1;
      shown.soundRateCode = (tag.body[2] >> 2) & 3;
      shown.soundFrames = tag.body[3] | tag.body[4] << 8 | tag.body[5] << 16 | uint32_t{tag.body[6]} << 24;
      const test::DecodedSound decoded = test::decodeAdpcm(
          std::vector<uint8_t>(tag.body.begin() + 7, tag.body.end()), channels, shown.soundFrames);
      for (size_t i = 0; i < decoded.samples.size(); i += static_cast<size_t>(channels))
        shown.sound.push_back(decoded.samples[i]);
    }
  }
  EXPECT_EQ(shown.frames.size(), swf.frameCount);
  return shown;
}

test::RgbImage pictureOf(const std::vector<uint8_t>& jpeg) {
  // The tag's stream starts with an empty table segment (FF D8 FF D9) before the picture's own.
  return test::decodeJpeg(std::vector<uint8_t>(jpeg.begin() + 4, jpeg.end()));
}

TEST(ClipStretch, EveryKindOfClipGivesItsStretchOfTheWholeMovie) {
  struct Row {
    const char* name;
    const char* codecs;  ///< FFmpeg's options for a clip made here; null: a fixture
    unsigned rate;
    const char* start;
    const char* duration;  ///< null: to the end
    int first, frames;     ///< the whole movie's frames the stretch shows
    bool sound;
    double minPsnr = 30;  ///< against FFmpeg's picture; its neighbours score below 21 dB
  };
  const Row rows[] = {
      // 1.3 s at 5 frames a second falls in the whole movie's frame 6 (1.2 s to 1.4 s).
      {"clip.avi", "-c:v mjpeg -q:v 3 -c:a pcm_s16le", 5, "1.3", "1.5", 6, 7, true},
      // Our MPEG-1 decoder and FFmpeg's differ by more on this detailed picture.
      {"clip.mpg", "-c:v mpeg1video -q:v 3 -c:a mp2", 5, "00:00:01.300", "1.5", 6, 7, true, 24},
      {"clip.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16le", 10, "0:02", "00:01", 20, 10, true},
      // A duration past the clip's end stops at the end.
      {"clip.mp4", "-c:v mpeg4 -q:v 3 -c:a aac", 8, "2.5", "1:00", 20, 12, true},
      {"clip.mkv", "-c:v mpeg4 -q:v 3 -c:a pcm_s16le", 25, "3.999", nullptr, 99, 1, true},
      // Animated pictures, on the movie's frame grid: 0.15, 0.25, 0.1 and 0.3 s a picture.
      {"moving.png", nullptr, 10, "0.3", "0.35", 3, 3, false},
      {"moving.webp", nullptr, 20, "0.41", nullptr, 8, 8, false},
      {"loop_twice.gif", nullptr, 10, "0.5", "0.2", 5, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    const std::string input = dir.file(row.name);
    if (row.codecs) {
      ASSERT_TRUE(makeClip(input, row.codecs));
    } else {
      std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/animations/" + row.name, input);
    }
    ConversionSettings settings;
    settings.inputPath = input;
    settings.frameRate = row.rate;
    settings.quality = 95;
    settings.chroma = ChromaSampling::k444;
    settings.soundBits = 5;
    settings.requestedOutputPath = dir.file("whole.swf");
    test::RecordingUserInterface ui;
    ASSERT_TRUE(generate(settings, ui)) << ui.failureReason();
    const Shown whole = shownBy(settings.outputPath);

    std::string error;
    ASSERT_TRUE(parseClipTime(row.start, settings.stretch.startMicros, error));
    if (row.duration) {
      ASSERT_TRUE(parseClipTime(row.duration, settings.stretch.durationMicros, error));
    }
    settings.requestedOutputPath = dir.file("stretch.swf");
    ASSERT_TRUE(generate(settings, ui)) << ui.failureReason();
    const Shown stretch = shownBy(settings.outputPath);

    ASSERT_EQ(static_cast<int>(stretch.frames.size()), row.frames);
    ASSERT_GE(static_cast<int>(whole.frames.size()), row.first + row.frames);
    for (int i = 0; i < row.frames; ++i)
      EXPECT_TRUE(stretch.frames[static_cast<size_t>(i)] == whole.frames[static_cast<size_t>(row.first + i)])
          << "frame " << i << " should show the whole movie's frame " << row.first + i;
    if (row.codecs) {
      // FFmpeg's picture of each frame's instant: the clip's pictures are 1/25 s each.
      const std::vector<test::RgbImage> expected = ffmpegPictures(input, 96, 64);
      ASSERT_EQ(expected.size(), 100u);
      for (int i : {0, row.frames - 1}) {
        const auto picture = static_cast<size_t>((row.first + i) * 25 / static_cast<int>(row.rate));
        EXPECT_GE(test::psnr(pictureOf(stretch.frames[static_cast<size_t>(i)]), expected[picture]),
                  row.minPsnr)
            << "frame " << i << " should show picture " << picture;
      }
    }

    if (!row.sound) {
      EXPECT_EQ(stretch.soundRateCode, -1);
      continue;
    }
    // The sound lasts as long as the stretch's pictures and is the whole movie's sound of them.
    ASSERT_EQ(stretch.soundRateCode, whole.soundRateCode);
    EXPECT_EQ(stretch.soundFrames, samplesForFrames(stretch.soundRateCode, row.rate, row.frames));
    const size_t offset = samplesForFrames(whole.soundRateCode, row.rate, row.first);
    ASSERT_LE(offset + stretch.sound.size(), whole.sound.size());
    const std::vector<int16_t> same(
        whole.sound.begin() + static_cast<std::ptrdiff_t>(offset),
        whole.sound.begin() + static_cast<std::ptrdiff_t>(offset + stretch.sound.size()));
    EXPECT_GE(test::snrDb(same, stretch.sound), 20.0);
  }
}

TEST(ClipStretch, AStartPastTheEndFailsAndAStillIsConvertedWhole) {
  test::TempDir dir;
  const std::string clip = dir.file("clip.avi");
  ASSERT_TRUE(makeClip(clip, "-c:v mjpeg -q:v 3 -c:a pcm_s16le"));
  struct Row {
    int64_t startMicros;
    const char* reason;  ///< null: converts
  };
  // The clip lasts 4 s: at 10 frames a second its last frame starts at 3.9 s.
  // The refusals come first: they must leave no movie behind.
  const Row rows[] = {
      {4'000'000, "the stretch asked for starts at 4 s, past the end of the clip, which lasts 4 s"},
      {int64_t{3600} * 1'000'000 * 5000, "starts at 18000000 s, past the end"},
      {3'950'000, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.startMicros);
    ConversionSettings settings;
    settings.inputPath = clip;
    settings.frameRate = 10;
    settings.stretch.startMicros = row.startMicros;
    test::RecordingUserInterface ui;
    EXPECT_EQ(generate(settings, ui), row.reason == nullptr);
    if (row.reason) {
      EXPECT_NE(ui.failureReason().find(row.reason), std::string::npos) << ui.failureReason();
      EXPECT_FALSE(std::filesystem::exists(dir.file("clip.swf")));
    } else {
      EXPECT_EQ(test::readMovie(settings.outputPath).frameCount, 1u);
    }
  }

  const std::string still = dir.file("still.bmp");
  test::writeFileBytes(still, test::makeBmp24(5, 3, [](int x, int y) { return uint32_t(x * 40 + y * 70); }));
  ConversionSettings settings;
  settings.inputPath = still;
  settings.stretch = {.startMicros = 2'000'000, .durationMicros = 1'000'000};
  test::RecordingUserInterface ui;
  ASSERT_TRUE(generate(settings, ui));
  EXPECT_EQ(test::readMovie(settings.outputPath).frameCount, 1u);
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].find("the still picture is converted whole"), std::string::npos);
}

}  // namespace
}  // namespace quillon
