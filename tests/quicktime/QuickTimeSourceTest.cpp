#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sources/QuickTimeSource.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using namespace source_status;

std::string fixture(const std::string& name) { return std::string(QUILLON_TEST_DATA_DIR) + "/mov/" + name; }

/// The mean of one colour channel over the whole frame.
double meanChannel(const VideoFrame& frame, int channel) {
  double sum = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      sum += frame.pixels[static_cast<size_t>(y * frame.stride + 3 * x + channel)];
  return sum / (frame.width * frame.height);
}

/// Grey level of a flat picture of luma `y` (studio range) once turned into RGB.
double greyOfLuma(double y) { return (y - 16) * 255.0 / 219.0; }

/// Writes bytes to a fresh file in the test's temporary folder and answers its path.
std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::path path = fs::temp_directory_path() / ("quillon-qt-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

void put32(std::vector<uint8_t>& b, uint64_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

/// A file holding only a movie atom with a movie header: version 1 widens the duration.
std::vector<uint8_t> movieHeaderOnly(int version, uint32_t timeScale, uint64_t duration) {
  std::vector<uint8_t> mvhd;
  put32(mvhd, 0);  // size and type, filled in below
  put32(mvhd, 0);
  put32(mvhd, static_cast<uint64_t>(version) << 24);
  for (int i = 0; i < (version == 1 ? 4 : 2); ++i) put32(mvhd, 0);  // dates
  put32(mvhd, timeScale);
  if (version == 1) put32(mvhd, duration >> 32);
  put32(mvhd, duration & 0xFFFFFFFF);
  mvhd.resize(mvhd.size() + 4 + 2 + 10 + 36 + 28, 0);
  const uint32_t mvhdSize = static_cast<uint32_t>(mvhd.size());
  for (int i = 0; i < 4; ++i) mvhd[static_cast<size_t>(i)] = static_cast<uint8_t>(mvhdSize >> (24 - 8 * i));
  mvhd[4] = 'm', mvhd[5] = 'v', mvhd[6] = 'h', mvhd[7] = 'd';
  std::vector<uint8_t> file;
  put32(file, 8 + mvhd.size());
  for (char c : std::string("moov")) file.push_back(static_cast<uint8_t>(c));
  file.insert(file.end(), mvhd.begin(), mvhd.end());
  return file;
}

TEST(QuickTimeSourceTest, FrameCountAndDurationComeFromTheMovieHeader) {
  struct Row {
    const char* name;
    int version;
    uint32_t timeScale;
    uint64_t duration;
    int frameCount;
    double seconds;
  };
  const Row rows[] = {
      {"two and a half seconds at 600", 0, 600, 1500, 25, 2.5},
      {"shorter than a tenth of a second", 0, 600, 59, 0, 59.0 / 600},
      {"exactly a tenth", 0, 1000, 100, 1, 0.1},
      {"version 1, 64-bit duration", 1, 90000, uint64_t{90000} * 3600, 36000, 3600.0},
      // × 10 would wrap to 4 in 64 bits.
      {"count beyond int is capped", 1, 1, 1844674407370955162u, INT_MAX, 1844674407370955162.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QuickTimeSource source;
    ASSERT_EQ(source.open(
                  writeTemp("header.mov", movieHeaderOnly(row.version, row.timeScale, row.duration)).c_str()),
              kOk);
    EXPECT_EQ(source.getFrameCount(), row.frameCount);
    double seconds = 0;
    EXPECT_EQ(source.getDuration(seconds), kOk);
    EXPECT_DOUBLE_EQ(seconds, row.seconds);
    float rate = 0;
    EXPECT_EQ(source.getFrameRate(rate), kOk);
    EXPECT_EQ(rate, 10.0f);
  }
}

TEST(QuickTimeSourceTest, FixturesOpenWithTheirBoxCountAndDescriptions) {
  struct Row {
    const char* file;
    int frameCount;
    int width, height;
    const char* video;
    int audioStatus;
    const char* audio;
  };
  const Row rows[] = {
      {"photo-jpeg.mov", 10, 48, 32, "48 x 32, 24 Bits,\nLavc59.37.100 mjpeg", kOk,
       "twos, 8000Hz, 16Bit, Mono"},
      {"h264.mov", 15, 48, 32, "48 x 32, 24 Bits,\nLavc59.37.100 libx264", kNoAudio, ""},
      {"late-start.mov", 20, 48, 32, "48 x 32, 24 Bits,\nLavc59.37.100 libx264", kNoAudio, ""},
      // The box starts at 16,8; the frame keeps only its size.
      {"offset-box.mov", 15, 48, 32, "48 x 32, 24 Bits,\nLavc59.37.100 libx264", kNoAudio, ""},
      {"short.mov", 0, 48, 32, "48 x 32, 24 Bits,\nLavc59.37.100 mjpeg", kNoAudio, ""},
      {"compressed-header.mov", 15, 48, 32, "48 x 32, 24 Bits,\nLavc59.37.100 libx264", kNoAudio, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    QuickTimeSource source;
    ASSERT_EQ(source.open(fixture(row.file).c_str()), kOk);
    EXPECT_EQ(source.getFrameCount(), row.frameCount);
    int w = 0, h = 0;
    EXPECT_EQ(source.getFrameSize(w, h), kOk);
    EXPECT_EQ(w, row.width);
    EXPECT_EQ(h, row.height);
    std::string text;
    EXPECT_EQ(source.describeVideo(text), kOk);
    EXPECT_EQ(text, row.video);
    text.clear();
    EXPECT_EQ(source.describeAudio(text), row.audioStatus);
    EXPECT_EQ(text, row.audio);
  }
}

TEST(QuickTimeSourceTest, SoundTrackIsDescribedAsStoredAndReadDecoded) {
  QuickTimeSource source;
  ASSERT_EQ(source.open(fixture("photo-jpeg.mov").c_str()), kOk);
  int count = 0, channels = 0, bits = 0, rate = 0;
  ASSERT_EQ(source.getAudioFormat(count, channels, bits, rate, 0), kOk);
  EXPECT_EQ(count, 8000);  // one second at 8 kHz
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(rate, 8000);
  WaveFormat wave;
  int size = 0;
  ASSERT_EQ(source.getWaveFormat(wave, size), kOk);
  EXPECT_EQ(size, 18);
  EXPECT_EQ(wave.formatTag, WaveFormat::kPcm);
  EXPECT_EQ(wave.blockAlign, 2);
  EXPECT_EQ(wave.avgBytesPerSec, 16000u);
  int ms = 0;
  EXPECT_EQ(source.audioSampleToMilliseconds(4000, ms), kOk);
  EXPECT_EQ(ms, 500);
  // Decoded: the 440 Hz tone the movie holds, 16-bit little-endian.
  ASSERT_EQ(source.getAudioFormat(count, channels, bits, rate, 1), kOk);
  EXPECT_EQ(count, 8000);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(rate, 8000);
  uint8_t buffer[64];
  int bytes = -1, samples = -1;
  EXPECT_EQ(source.readAudio(0, 32, buffer, sizeof buffer, bytes, samples, 1), kOk);
  EXPECT_EQ(bytes, 64);
  EXPECT_EQ(samples, 32);
  int peak = 0;
  for (int i = 0; i < 32; ++i)
    peak = std::max(peak, std::abs(static_cast<int16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8)));
  EXPECT_GT(peak, 4000);
}

TEST(QuickTimeSourceTest, OpenFailuresAnswerTheirCodes) {
  struct Row {
    const char* name;
    std::string path;
    int status;
  };
  const Row rows[] = {
      {"missing file", fixture("no-such-movie.mov"), kQtCannotOpen},
      {"a folder", fixture(""), kQtCannotOpen},
      {"text, not a movie", fixture("bad/text.mov"), kQtNoMovie},
      {"no movie atom", fixture("bad/no-movie-atom.mov"), kQtNoMovie},
      {"time scale 0", fixture("bad/zero-time-scale.mov"), kQtNoMovie},
      {"damaged compressed movie atom", fixture("bad/damaged-compressed-header.mov"), kQtNoMovie},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QuickTimeSource source;
    EXPECT_EQ(source.open(row.path.c_str()), row.status);
    int w = -7, h = -7;
    EXPECT_EQ(source.getFrameSize(w, h), kNotOpen);
    EXPECT_EQ(w, -7);
    VideoFrame frame;
    EXPECT_EQ(source.getFrame(frame, 0), kNotOpen);
    std::string text;
    EXPECT_EQ(source.describeVideo(text), kNotOpen);
    int a = 0;
    EXPECT_EQ(source.getAudioFormat(a, a, a, a, 1), kNotOpen);
  }
  QuickTimeSource source;
  EXPECT_EQ(source.open(nullptr), kNoPath);
}

TEST(QuickTimeSourceTest, ColourFieldsNoEnumeratorNamesAreNoHarm) {
  // The decoder hands such a file's colour space (239) through unchecked.
  QuickTimeSource source;
  ASSERT_EQ(source.open(fixture("bad/undeclared-colour-space.mov").c_str()), 0);
  VideoFrame frame;
  EXPECT_EQ(source.getFrame(frame, 0), kOk);
  EXPECT_EQ(frame.width, 48);
  EXPECT_EQ(frame.height, 32);
}

TEST(QuickTimeSourceTest, PathIsTakenAsItIs) {
  // 300 characters of folder names: a length kept in one byte would wrap to 44.
  fs::path folder = fs::temp_directory_path() / ("quillon-qt-long-" + std::to_string(::getpid()));
  for (int i = 0; i < 6; ++i) folder /= std::string(48, static_cast<char>('a' + i));
  fs::create_directories(folder);
  const fs::path movie = folder / "take:2.mov";
  fs::copy_file(fixture("photo-jpeg.mov"), movie, fs::copy_options::overwrite_existing);
  ASSERT_GT(movie.string().size(), 300u);
  {
    QuickTimeSource source;
    EXPECT_EQ(source.open(movie.c_str()), kOk);
    VideoFrame frame;
    EXPECT_EQ(source.getFrame(frame, 9), kOk);
  }
  {
    // Relative, the name looks like a URL of protocol "take"; it is still a file name.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    QuickTimeSource source;
    EXPECT_EQ(source.open("take:2.mov"), kOk);
    VideoFrame frame;
    EXPECT_EQ(source.getFrame(frame, 9), kOk);
    fs::current_path(before);
  }
  fs::remove_all(fs::temp_directory_path() / ("quillon-qt-long-" + std::to_string(::getpid())));
}

TEST(QuickTimeSourceTest, FrameIndexOutsideTheClipIsRefused) {
  struct Row {
    const char* file;
    int index;
  };
  const Row rows[] = {{"short.mov", 0}, {"short.mov", -1}, {"h264.mov", 15}, {"h264.mov", -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " frame " + std::to_string(row.index));
    QuickTimeSource source;
    ASSERT_EQ(source.open(fixture(row.file).c_str()), kOk);
    VideoFrame frame;
    EXPECT_EQ(source.getFrame(frame, row.index), kFrameOutOfRange);
    EXPECT_EQ(frame.frameIndex, -1);
    EXPECT_FALSE(frame.pixels);
  }
}

/// Frame k must show the movie's picture at k / 10 s. The fixtures are flat grey pictures whose
/// luma steps with the picture number n at 30 pictures per second (photo-jpeg: 16 + 7n, h264:
/// 40 + 4n), so frame k shows picture 3k. Neighbouring pictures differ by 8 and 4.7 grey levels;
/// the tolerance of 2 levels tells them apart.
TEST(QuickTimeSourceTest, FrameKShowsThePictureAtKTenthsOfASecond) {
  struct Row {
    const char* file;
    int frames;
    double lumaBase, lumaStep;
    int firstPictureFrame;  ///< frames before it fall in an empty edit and are black
  };
  const Row rows[] = {
      {"photo-jpeg.mov", 10, 16, 7, 0},
      {"h264.mov", 15, 40, 4, 0},
      {"offset-box.mov", 15, 40, 4, 0},
      {"late-start.mov", 20, 40, 4, 5},
      // Its edit starts at 0.5 s of the media, inside a group of pictures: the pictures before
      // it are decoded but never shown, so frame 0 shows picture 15.
      {"cut-in-gop.mov", 10, 40 + 4 * 15, 4, 0},
      {"compressed-header.mov", 15, 40, 4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    QuickTimeSource source;
    ASSERT_EQ(source.open(fixture(row.file).c_str()), kOk);
    ASSERT_EQ(source.getFrameCount(), row.frames);
    std::vector<double> greys;
    for (int k = 0; k < row.frames; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      VideoFrame frame;
      ASSERT_EQ(source.getFrame(frame, k), kOk);
      EXPECT_EQ(frame.frameIndex, k);
      ASSERT_EQ(frame.width, 48);
      ASSERT_EQ(frame.height, 32);
      EXPECT_EQ(frame.stride, 144);
      EXPECT_EQ(frame.byteSize, 144 * 32);
      const double expected = k < row.firstPictureFrame
                                  ? 0
                                  : greyOfLuma(row.lumaBase + row.lumaStep * 3 * (k - row.firstPictureFrame));
      for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(meanChannel(frame, channel), expected, 2.0);
      greys.push_back(meanChannel(frame, 1));
    }
    EXPECT_EQ(source.getBitsPerPixel(), 24);
    // Backwards, the same pictures: a request behind the decoder seeks rather than drifting.
    for (int k = row.frames - 1; k >= 0; k -= 3) {
      SCOPED_TRACE("again, frame " + std::to_string(k));
      VideoFrame frame;
      ASSERT_EQ(source.getFrame(frame, k), kOk);
      EXPECT_NEAR(meanChannel(frame, 1), greys[static_cast<size_t>(k)], 0.5);
    }
  }
}

/// Whatever the movie's codec, libavcodec decodes it and the layer turns its pixel format
/// (planar YUV of 8 or 10 bits, palettes, packed RGB) into the same grey. These clips hold three
/// pictures at 10 per second with luma 16 + 21N; the lossy vector quantisers get a wider margin.
TEST(QuickTimeSourceTest, EveryCodecOfTheDecoderLibraryPlays) {
  struct Row {
    const char* file;
    double tolerance;
  };
  const Row rows[] = {{"animation.mov", 2}, {"cinepak.mov", 6}, {"sorenson.mov", 6},
                      {"h265.mov", 2},      {"prores.mov", 2},  {"raw.mov", 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    QuickTimeSource source;
    ASSERT_EQ(source.open(fixture(row.file).c_str()), kOk);
    ASSERT_EQ(source.getFrameCount(), 3);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      VideoFrame frame;
      ASSERT_EQ(source.getFrame(frame, k), kOk);
      ASSERT_EQ(frame.width, 48);
      for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(meanChannel(frame, channel), greyOfLuma(16 + 21 * k), row.tolerance);
    }
  }
}

TEST(QuickTimeSourceTest, DamagedFilesFailCleanly) {
  for (const auto& entry : fs::directory_iterator(fixture("bad"))) {
    SCOPED_TRACE(entry.path().filename().string());
    QuickTimeSource source;
    const int opened = source.open(entry.path().c_str());
    if (opened != kOk) {
      EXPECT_TRUE(opened == kQtNoMovie || opened == kQtCannotOpen) << opened;
      continue;
    }
    const int frames = std::min(source.getFrameCount(), 20);
    for (int k = 0; k < frames; ++k) {
      VideoFrame frame;
      const int status = source.getFrame(frame, k);
      // kNotOpen: no video track with samples to decode.
      EXPECT_TRUE(status == kOk || status == kQtPictureFailed || status == kNotOpen) << status;
    }
  }
}

TEST(QuickTimeSourceTest, MovieWithoutSamplesHasNoPicturesToAskFor) {
  // It claims 1.5 s through one empty edit; without the check that is 15 black frames, and a
  // crafted edit can claim hours of them.
  QuickTimeSource source;
  ASSERT_EQ(source.open(fixture("bad/empty-track.mov").c_str()), kOk);
  int w = 0, h = 0;
  EXPECT_EQ(source.getFrameSize(w, h), kNotOpen);
  VideoFrame frame;
  EXPECT_EQ(source.getFrame(frame, 0), kNotOpen);
  EXPECT_FALSE(frame.pixels);
}

TEST(QuickTimeSourceTest, UndecodablePictureAnswers520) {
  QuickTimeSource source;
  ASSERT_EQ(source.open(fixture("bad/wiped-samples.mov").c_str()), kOk);
  VideoFrame frame;
  EXPECT_EQ(source.getFrame(frame, 0), kQtPictureFailed);
  EXPECT_FALSE(frame.pixels);
}

TEST(QuickTimeSourceTest, ReopeningReplacesTheMovie) {
  QuickTimeSource source;
  ASSERT_EQ(source.open(fixture("h264.mov").c_str()), kOk);
  VideoFrame first;
  ASSERT_EQ(source.getFrame(first, 14), kOk);
  ASSERT_EQ(source.open(fixture("photo-jpeg.mov").c_str()), kOk);
  EXPECT_EQ(source.getFrameCount(), 10);
  VideoFrame frame;
  ASSERT_EQ(source.getFrame(frame, 0), kOk);
  EXPECT_NEAR(meanChannel(frame, 1), 0, 2.0);
}

}  // namespace
}  // namespace quillon
