#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "TestMovies.h"

namespace quillon::test {
namespace {

// Every test movie read back by FFmpeg's own SWF reader and decoders: it finds one picture per
// frame and decodes each of them, and the sound it decodes lasts as long as the clip's.

struct StreamCount {
  std::string type;
  long packets = 0;
  long frames = 0;  ///< decoded by ffprobe
};

/// Each stream FFmpeg finds, with the packets it reads of it.
std::map<int, StreamCount> streamsOf(const std::string& movie) {
  std::string text;
  // -count_frames decodes every packet; it once crashed on a movie whose pictures came after its
  // first 5 MB.
  if (runProgram({"ffprobe", "-v", "fatal", "-count_packets", "-count_frames", "-show_entries",
                  "stream=index,codec_type,nb_read_packets,nb_read_frames", "-of", "csv=p=0", movie},
                 &text) != 0)
    ADD_FAILURE() << "ffprobe failed on " << movie;
  std::map<int, StreamCount> streams;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string index, type, frames, packets;
    std::getline(fields, index, ',');
    std::getline(fields, type, ',');
    std::getline(fields, frames, ',');
    std::getline(fields, packets, ',');
    if (index.empty()) continue;
    const auto count = [](const std::string& n) { return n == "N/A" || n.empty() ? 0 : std::stol(n); };
    streams[std::stoi(index)] = {type, count(packets), count(frames)};
  }
  return streams;
}

/// The samples FFmpeg decodes from one stream (mono, 16-bit), or -1 when it cannot.
long decodedSamples(const std::string& movie, int stream, bool audio) {
  std::string bytes;
  std::vector<std::string> argv = {
      "ffmpeg", "-hide_banner", "-v", "fatal", "-xerror", "-i", movie, "-map", "0:" + std::to_string(stream)};
  const std::vector<std::string> format = audio ? std::vector<std::string>{"-f", "s16le", "-ac", "1", "-"}
                                                : std::vector<std::string>{"-f", "framemd5", "-"};
  argv.insert(argv.end(), format.begin(), format.end());
  if (runProgram(argv, &bytes) != 0) return -1;
  if (audio) return static_cast<long>(bytes.size() / 2);
  long frames = 0;  // one line per decoded picture after the comment lines
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) frames += !line.empty() && line[0] != '#';
  return frames;
}

/// The rate a DefineSound tag announces, in samples per second.
long soundRate(const SwfTagView& defineSound) {
  static const long rates[] = {5512, 11025, 22050, 44100};
  return rates[(defineSound.body.at(2) >> 2) & 3];
}

class FfmpegReadBack : public testing::TestWithParam<MovieCase> {};

TEST_P(FfmpegReadBack, FindsEveryFrameAndTheWholeSound) {
  const MovieCase& c = GetParam();
  if (findOnPath("ffprobe").empty() || findOnPath("ffmpeg").empty()) {
    if (inCi()) FAIL() << "no ffmpeg on PATH";
    GTEST_SKIP() << "no ffmpeg on PATH (scripts/install-deps.sh installs it)";
  }
  TempDir dir;
  const TestMovie movie = makeMovie(c, dir);
  ASSERT_TRUE(movie.error.empty()) << movie.error;

  long soundPackets = 0, expectedSamples = 0, decodedSound = 0;
  for (const SwfTagView& tag : movie.swf.tags)
    if (tag.code == 14) expectedSamples = static_cast<long>(c.soundSeconds * soundRate(tag) + 0.5);
  int videoStreams = 0;
  for (const auto& [index, stream] : streamsOf(movie.path)) {
    SCOPED_TRACE(testing::Message() << "stream " << index << " " << stream.type);
    if (stream.type == "video") {
      ++videoStreams;
      // FFmpeg's reader makes a packet of each bitmap, not of each frame: a picture held over
      // several frames is one packet (and plays there for one frame's time).
      EXPECT_EQ(stream.packets, pictureCount(c)) << "one packet per picture";
      EXPECT_EQ(decodedSamples(movie.path, index, false), pictureCount(c)) << "every picture decodes";
    } else if (stream.type == "audio") {
      // A stream without packets is one FFmpeg cannot read: a stream head with no blocks.
      EXPECT_GT(stream.packets, 0) << "a sound stream that never comes";
      soundPackets += stream.packets;
      const long samples = decodedSamples(movie.path, index, true);
      EXPECT_GE(samples, 0) << "the sound decodes";
      decodedSound += samples;
    }
  }
  EXPECT_EQ(videoStreams, 1);
  if (c.soundSeconds == 0) {
    EXPECT_EQ(soundPackets, 0) << "no sound in a movie made without one";
  } else {
    // ADPCM packs whole bytes of codes: the last one may carry a sample or two of padding.
    EXPECT_NEAR(decodedSound, expectedSamples, 4) << "of " << c.soundSeconds << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Movies, FfmpegReadBack, testing::ValuesIn(movieCases()), movieCaseName);

// Stream sound as FFmpeg decodes it: each block's samples, counted from the block's size, are
// exactly those the block holds, so the clip's second of sound (22050 samples, filling the
// pictures) comes out a second long, at every code size, mono and stereo, at 8 and 25 frames a
// second.
class FfmpegReadBackStream : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(FfmpegReadBackStream, DecodesExactlyTheSamplesOfTheMovie) {
  const auto [channels, bits, rate] = GetParam();
  if (findOnPath("ffprobe").empty() || findOnPath("ffmpeg").empty()) {
    if (inCi()) FAIL() << "no ffmpeg on PATH";
    GTEST_SKIP() << "no ffmpeg on PATH (scripts/install-deps.sh installs it)";
  }
  TempDir dir;
  const std::string clip = dir.file("tone.avi"), movie = dir.file("tone.swf");
  ASSERT_EQ(runProgram({"ffmpeg",
                        "-hide_banner",
                        "-loglevel",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        "color=c=black:s=32x24:r=25:d=1",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=f=440:r=22050:d=1",
                        "-c:v",
                        "mjpeg",
                        "-pix_fmt",
                        "yuvj420p",
                        "-c:a",
                        "pcm_s16le",
                        "-ac",
                        std::to_string(channels),
                        clip}),
            0);
  std::string printed;
  ASSERT_EQ(runProgram({QUILLON_CONVERT, "-r", std::to_string(rate), "--sound-bits", std::to_string(bits),
                        "--sound-sync", "stream", "-o", movie, clip},
                       &printed),
            0);
  int audio = -1;
  for (const auto& [index, stream] : streamsOf(movie))
    if (stream.type == "audio") audio = index;
  ASSERT_GE(audio, 0);
  EXPECT_EQ(decodedSamples(movie, audio, true), 22050);
}

std::string streamCaseName(const testing::TestParamInfo<std::tuple<int, int, int>>& info) {
  const auto& [channels, bits, rate] = info.param;
  return std::string(channels == 1 ? "Mono" : "Stereo") + std::to_string(bits) + "BitsAt" +
         std::to_string(rate);
}

INSTANTIATE_TEST_SUITE_P(Codes, FfmpegReadBackStream,
                         testing::Combine(testing::Values(1, 2), testing::Range(2, 6),
                                          testing::Values(8, 25)),
                         streamCaseName);

// An event sound of more than 5 MB, the most FFmpeg reads of a file before it settles which
// streams there are: the movie's pictures must still be found, each decoded, with all the sound.
TEST(FfmpegReadBackLarge, AnEventSoundOfMoreThanFiveMegabytesHidesNoPicture) {
  if (findOnPath("ffprobe").empty() || findOnPath("ffmpeg").empty()) {
    if (inCi()) FAIL() << "no ffmpeg on PATH";
    GTEST_SKIP() << "no ffmpeg on PATH (scripts/install-deps.sh installs it)";
  }
  TempDir dir;
  MovieCase c = movieCases()[1];  // an AVI, 8 frames at 8 per second
  ASSERT_STREQ(c.name, "AviWithSoundAt8");
  // 100 s of 44.1 kHz stereo in 5-bit codes: 5.5 MB.
  const std::string wave = dir.file("long.wav");
  ASSERT_EQ(runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=f=440:r=44100:d=100", "-ac", "2", "-c:a", "pcm_s16le", wave}),
            0);
  c.options.insert(c.options.end(), {"--audio-file", wave});
  const TestMovie movie = makeMovie(c, dir);
  ASSERT_TRUE(movie.error.empty()) << movie.error;
  size_t soundBytes = 0;
  for (const SwfTagView& tag : movie.swf.tags)
    if (tag.code == 14) soundBytes = tag.body.size();
  ASSERT_GT(soundBytes, 5'000'000u);

  const std::map<int, StreamCount> streams = streamsOf(movie.path);
  std::map<std::string, int> byType;
  for (const auto& [index, stream] : streams) {
    SCOPED_TRACE(testing::Message() << "stream " << index << " " << stream.type);
    ++byType[stream.type];
    if (stream.type == "video") {
      EXPECT_EQ(stream.packets, c.frames);
      EXPECT_EQ(stream.frames, c.frames) << "pictures ffprobe decodes";
      EXPECT_EQ(decodedSamples(movie.path, index, false), c.frames) << "pictures ffmpeg decodes";
    } else {
      EXPECT_EQ(decodedSamples(movie.path, index, true), 100 * 44100) << "the whole sound";
    }
  }
  EXPECT_EQ(byType, (std::map<std::string, int>{{"audio", 1}, {"video", 1}}));
}

}  // namespace
}  // namespace quillon::test

namespace quillon::test {
namespace {

// A video-stream movie read back by FFmpeg: one Sorenson H.263 picture per frame, each
// decoding, at the clip's own size (odd sizes and one pixel included, which the codec's
// macroblocks pad), and the whole sound, event or stream. A still clip checks that repeated
// pictures, written as skipped pictures, still decode.
struct VideoStreamCase {
  const char* name;
  const char* source;  ///< lavfi picture source, up to its size option
  int width, height;
  std::vector<std::string> options;
  long frames;
  size_t repeatBytes = 0;  ///< a still's VideoFrame bodies after the first; 0 for a moving clip
};

class FfmpegReadBackVideo : public testing::TestWithParam<VideoStreamCase> {};

TEST_P(FfmpegReadBackVideo, DecodesEveryFrameAtItsSizeWithTheWholeSound) {
  const VideoStreamCase& c = GetParam();
  if (findOnPath("ffprobe").empty() || findOnPath("ffmpeg").empty()) {
    if (inCi()) FAIL() << "no ffmpeg on PATH";
    GTEST_SKIP() << "no ffmpeg on PATH (scripts/install-deps.sh installs it)";
  }
  TempDir dir;
  const std::string clip = dir.file("clip.avi"), movie = dir.file("clip.swf");
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  ASSERT_EQ(runProgram({"ffmpeg",
                        "-hide_banner",
                        "-loglevel",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        std::string(c.source) + "s=" + size + ":r=25:d=1",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=f=440:r=22050:d=1",
                        "-c:v",
                        "mjpeg",
                        "-pix_fmt",
                        "yuvj444p",
                        "-c:a",
                        "pcm_s16le",
                        clip}),
            0);
  std::vector<std::string> argv = {QUILLON_CONVERT, "--video-stream", "-o", movie};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back(clip);
  ASSERT_EQ(runProgram(argv), 0);

  std::string shape;
  ASSERT_EQ(runProgram({"ffprobe", "-v", "fatal", "-select_streams", "v", "-show_entries",
                        "stream=codec_name,width,height", "-of", "csv=p=0", movie},
                       &shape),
            0);
  EXPECT_EQ(shape, "flv1," + std::to_string(c.width) + "," + std::to_string(c.height) + "\n");
  int videoStreams = 0;
  long sound = 0;
  for (const auto& [index, stream] : streamsOf(movie)) {
    SCOPED_TRACE(testing::Message() << "stream " << index << " " << stream.type);
    if (stream.type == "video") {
      ++videoStreams;
      EXPECT_EQ(stream.packets, c.frames) << "one picture per frame";
      EXPECT_EQ(decodedSamples(movie, index, false), c.frames) << "every picture decodes";
    } else {
      sound += decodedSamples(movie, index, true);
    }
  }
  EXPECT_EQ(videoStreams, 1);
  EXPECT_NEAR(sound, 22050, 4);
  if (c.repeatBytes == 0) return;
  long repeats = 0;
  for (const SwfTagView& tag : parseSwf(readFileBytes(movie)).tags)
    if (tag.code == 61 && tag.body.at(2) + (tag.body.at(3) << 8) > 0) {
      EXPECT_EQ(tag.body.size(), c.repeatBytes) << "a repeat is coded again";
      ++repeats;
    }
  EXPECT_EQ(repeats, c.frames - 1);
}

const VideoStreamCase kVideoStreamCases[] = {
    {"EventSoundAt25", "testsrc=", 64, 48, {"-r", "25"}, 25},
    {"StreamSoundAt8", "testsrc=", 64, 48, {"-r", "8", "--sound-sync", "stream"}, 8},
    {"OddSizeAt10", "testsrc=", 855, 481, {"-r", "10", "-q", "100"}, 10},
    {"OnePixel", "testsrc=", 1, 1, {"-r", "8", "-q", "25"}, 8},
    // Stream id and frame number, then a 58-bit header and six skipped macroblocks.
    {"StillPictureRepeats", "color=c=orange:", 34, 18, {"-r", "25"}, 25, 4 + 8},
};

std::string videoCaseName(const testing::TestParamInfo<VideoStreamCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Movies, FfmpegReadBackVideo, testing::ValuesIn(kVideoStreamCases), videoCaseName);

}  // namespace
}  // namespace quillon::test
