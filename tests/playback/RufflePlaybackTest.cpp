#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "TestMovies.h"
#include "support/MovieStructure.h"

namespace quillon::test {
namespace {

// Our movies played by the web build of Ruffle in headless Chromium (play-movie.mjs beside this
// file): the first frame is the movie's own picture under the banner, the frame on screen at
// time t is frame t × rate, and the movie starts again after its last frame.

/// Ruffle decodes each picture itself, with another JPEG decoder than ours; the two agree to about
/// 55 dB on these pictures. Neighbouring frames of the 25 per second clip, 8 red levels apart, lie
/// at 36 dB, and a shifted, flipped, scaled or recoloured picture far lower.
constexpr double kMinPicturePsnr = 45.0;
/// H.263 leaves the inverse DCT's rounding to the decoder, so Ruffle's pictures of a video stream
/// drift from FFmpeg's within a keyframe interval; a wrong or misplaced picture is far below this.
constexpr double kMinVideoStreamPsnr = 38.0;

const std::filesystem::path kPlaybackDir = QUILLON_PLAYBACK_DIR;

/// The browser the driver starts: $QUILLON_CHROMIUM, else chromium on PATH; empty when neither.
std::string chromiumProgram() {
  const char* setting = std::getenv("QUILLON_CHROMIUM");
  return setting && *setting ? setting : findOnPath("chromium");
}

/// Why the player cannot run here; empty when it can.
std::string playerMissing() {
  if (chromiumProgram().empty()) return "no chromium on PATH (scripts/install-deps.sh installs it)";
  if (findOnPath("node").empty()) return "no node on PATH";
  for (const char* module : {"@ruffle-rs/ruffle/ruffle.js", "playwright-core/package.json"})
    if (!std::filesystem::exists(kPlaybackDir / "node_modules" / module))
      return std::string("no ") + module + " (npm ci in tests/playback)";
  return {};
}

/// Skips the test where the player cannot run, and fails it in CI, where it must.
#define SKIP_WITHOUT_PLAYER()                                            \
  do {                                                                   \
    if (const std::string missing = playerMissing(); !missing.empty()) { \
      if (inCi()) FAIL() << missing;                                     \
      GTEST_SKIP() << missing;                                           \
    }                                                                    \
  } while (false)

RgbImage readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  RgbImage out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return {};
  return out;
}

/// PSNR over the rows from `firstRow` down, in dB.
double psnrBelow(const RgbImage& a, const RgbImage& b, int firstRow) {
  double squared = 0;
  size_t count = 0;
  for (int y = firstRow; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = a.at(x, y)[c] - b.at(x, y)[c];
        squared += d * d;
        ++count;
      }
  return squared == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(count) / squared);
}

/// Pixels of the band above `rows` (left half, where the banner's letters are) that the player
/// drew much greener than the picture holds: the banner's green over it, edges blended or not.
int bannerPixels(const RgbImage& shown, const RgbImage& picture, int rows) {
  int n = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < shown.width / 2; ++x) {
      const uint8_t *p = shown.at(x, y), *q = picture.at(x, y);
      n += p[1] > 150 && p[1] - q[1] > 80;
    }
  return n;
}

struct Colour {
  double r, g, b;
};

/// The mean colour of the patch the driver samples: the middle half of width and height.
Colour patchMean(const RgbImage& image) {
  const int x0 = image.width >> 2, y0 = image.height >> 2;
  const int w = std::max(1, image.width >> 1), h = std::max(1, image.height >> 1);
  double sum[3] = {0, 0, 0};
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += image.at(x, y)[c];
  const double n = static_cast<double>(w) * h;
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}

double distance(Colour a, Colour b) { return std::hypot(a.r - b.r, a.g - b.g, a.b - b.b); }

struct Sample {
  double ms;
  Colour colour;
  int picture;  ///< the shown-N.png holding the canvas at that time
};

std::vector<Sample> readSamples(const std::string& path) {
  std::vector<Sample> samples;
  std::ifstream in(path);
  Sample s{};
  while (in >> s.ms >> s.colour.r >> s.colour.g >> s.colour.b >> s.picture) samples.push_back(s);
  return samples;
}

/// A case's movie, made for the player to play; the test is skipped where the player cannot run.
class PlayedMovie : public testing::TestWithParam<MovieCase> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_PLAYER();
    movie_ = makeMovie(GetParam(), dir_);
    ASSERT_TRUE(movie_.error.empty()) << movie_.error;
    ASSERT_EQ(static_cast<long>(movie_.pictures.size()), pictureCount(GetParam()));
  }

  const std::string chromium_ = chromiumProgram();
  TempDir dir_;
  TestMovie movie_;
};

class RufflePlayback : public PlayedMovie {};

TEST_P(RufflePlayback, ShowsEachFrameAtItsTimeUnderTheBannerAndLoops) {
  const MovieCase& c = GetParam();
  // A still is watched briefly, a clip for two passes.
  const double seconds = c.frames == 1 ? 0.4 : 2.0 * c.frames / c.rate;
  const std::string out = dir_.file("ruffle");
  std::ostringstream secondsText;
  secondsText << seconds;
  ASSERT_EQ(runProgram({"node", (kPlaybackDir / "play-movie.mjs").string(), movie_.path, out, "--seconds",
                        secondsText.str(), "--chromium", chromium_}),
            0);
  // What Ruffle drew, kept for a person to look at when asked.
  if (const char* keep = std::getenv("QUILLON_PLAYER_SHOTS"))
    std::filesystem::copy(
        out, std::filesystem::path(keep) / c.name,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);

  std::ifstream header(out + "/movie.txt");
  unsigned shownRate = 0, shownFrames = 0;
  for (std::string line; std::getline(header, line);) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "frameRate") fields >> shownRate;
    if (key == "numFrames") fields >> shownFrames;
  }
  EXPECT_EQ(shownRate, c.rate) << "frame rate as Ruffle read it";
  EXPECT_EQ(shownFrames, c.frames) << "frame count as Ruffle read it";

  // Each sample shows one of the movie's pictures: the one whose patch is nearest, and near.
  std::vector<Colour> frameColours;
  for (const RgbImage& p : movie_.pictures) frameColours.push_back(patchMean(p));
  const std::vector<Sample> samples = readSamples(out + "/samples.tsv");
  ASSERT_GT(samples.size(), seconds * 20) << "the page drew at fewer than 20 frames per second";
  std::vector<long> shown;
  int unknown = 0;
  for (const Sample& s : samples) {
    size_t k = 0;
    for (size_t j = 1; j < frameColours.size(); ++j)
      if (distance(s.colour, frameColours[j]) < distance(s.colour, frameColours[k])) k = j;
    if (distance(s.colour, frameColours[k]) > 6) ++unknown;
    shown.push_back(static_cast<long>(k));
  }
  EXPECT_EQ(unknown, 0) << "samples that show none of the movie's pictures";

  // Every picture drawn is its frame's JPEG under the banner; frame 0 must be among them.
  const int bannerRows = c.width / 12 + 1;
  std::map<int, long> pictureFrame;
  for (size_t i = 0; i < samples.size(); ++i) pictureFrame.emplace(samples[i].picture, shown[i]);
  double worst = 99;
  bool firstSeen = false;
  for (const auto& [picture, frame] : pictureFrame) {
    SCOPED_TRACE(testing::Message() << "shown-" << picture << ".png, frame " << frame);
    const RgbImage image = readPng(out + "/shown-" + std::to_string(picture) + ".png");
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    const RgbImage& jpeg = movie_.pictures[static_cast<size_t>(frame)];
    const double psnr = psnrBelow(image, jpeg, bannerRows);
    if (frame == 0 && !firstSeen) {
      firstSeen = true;
      RecordProperty("first_frame_psnr", std::to_string(psnr));
      std::cout << c.name << ": first frame " << psnr << " dB below the banner\n";
    }
    worst = std::min(worst, psnr);
    const bool videoStream =
        std::find(c.options.begin(), c.options.end(), "--video-stream") != c.options.end();
    EXPECT_GE(psnr, videoStream ? kMinVideoStreamPsnr : kMinPicturePsnr);
    EXPECT_GT(bannerPixels(image, jpeg, bannerRows), c.width * bannerRows / 40) << "the banner shows";
  }
  EXPECT_TRUE(firstSeen) << "frame 0 was drawn";
  std::cout << c.name << ": " << pictureFrame.size() << " pictures drawn, the worst " << worst << " dB\n";

  // Time: the first pass shows the frames in order, but may show them late: Ruffle decodes each
  // picture when it first draws it, and on a loaded machine it falls behind and then catches up.
  // The movie starts again n frames after it started, so the second pass's frame 0 dates the
  // start (up to one page frame after it), and from there on frame t × rate, or a neighbour of
  // it, is on screen at every sample.
  // Samples name pictures; a picture held over several frames starts at the first of them.
  const long n = static_cast<long>(c.frames), pictures = pictureCount(c);
  if (n == 1) {
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0), static_cast<long>(shown.size()));
    return;
  }
  const auto firstFrameOf = [&](long picture) {
    long frame = 0;
    while (frame < n && pictureOfFrame(c, frame) < picture) ++frame;
    return frame;
  };
  // The first step back is the loop: from (nearly) the last picture to (nearly) the first.
  size_t loop = 1;
  while (loop < shown.size() && shown[loop] >= shown[loop - 1]) ++loop;
  ASSERT_LT(loop, shown.size()) << "frame 0 comes back after the last frame";
  EXPECT_GE(shown[loop - 1], pictures - 2) << "the first pass reaches the last frame before it goes back";
  EXPECT_LE(shown[loop], 1) << "the second pass starts at frame 0";
  const double frameMs = 1000.0 / c.rate,
               startMs = samples[loop].ms - static_cast<double>(n + firstFrameOf(shown[loop])) * frameMs;
  ASSERT_GT(samples.back().ms - samples[loop].ms, 0.5 * n * frameMs)
      << "half the second pass at least was seen";
  int late = 0;
  for (size_t i = loop; i < samples.size(); ++i) {
    const auto expected = static_cast<long>(std::floor((samples[i].ms - startMs) / frameMs));
    const long picture = pictureOfFrame(c, (expected % n + n) % n);
    const long off = ((shown[i] - picture) % pictures + pictures) % pictures;
    if (off > 1 && off < pictures - 1 && late++ < 3)
      ADD_FAILURE() << "at " << samples[i].ms - startMs << " ms picture " << shown[i] << " shows, not "
                    << picture;
  }
  EXPECT_EQ(late, 0) << "of " << samples.size() - loop
                     << " samples of the second pass, off by more than a frame";
}

// Sound in Ruffle, read from the mix it renders (play-movie.mjs --audio).

struct Level {
  double ms;  ///< when these samples reach the output, on samples.tsv's clock
  double rms;
};

std::vector<Level> readLevels(const std::string& path) {
  std::vector<Level> levels;
  std::ifstream in(path);
  Level l{};
  while (in >> l.ms >> l.rms) levels.push_back(l);
  std::sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) { return a.ms < b.ms; });
  return levels;
}

/// Plays `movie` for `seconds` with its sound recorded into dir/NAME; false after a test failure.
bool playWithSound(const std::string& movie, double seconds, const TempDir& dir, const std::string& name) {
  const std::string chromium = chromiumProgram();
  std::ostringstream secondsText;
  secondsText << seconds;
  const int status = runProgram({"node", (kPlaybackDir / "play-movie.mjs").string(), movie, dir.file(name),
                                 "--seconds", secondsText.str(), "--chromium", chromium, "--audio"});
  EXPECT_EQ(status, 0) << "the driver failed";
  return status == 0;
}

// The sound track is heard on every pass of the loop, as an event sound or as a stream, whether
// it is the clip's own (as long as the pictures) or a WAVE file shorter, as long or longer.
// Ruffle mixes ahead of the pictures, so when frame 0 comes back it still counts a sound that
// lasts the whole pass as playing; without the stop before each start, SyncNoMultiple skipped
// every second pass. A pass hears the sound's first second (a longer file's rest is cut off by the
// loop) and, after a shorter file, silence. A video-stream movie carries the same sound.
struct PassCase {
  const char* name;
  double waveSeconds;  ///< 0: the clip's own second of tone
  const char* sync;
  bool videoStream = false;
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class RufflePlaybackSound : public testing::TestWithParam<PassCase> {};

TEST_P(RufflePlaybackSound, TheSoundTrackPlaysOnEveryPass) {
  SKIP_WITHOUT_PLAYER();
  const PassCase& row = GetParam();
  MovieCase c = movieCases()[1];  // an AVI with a second of tone, 8 frames at 8 per second
  ASSERT_STREQ(c.name, "AviWithSoundAt8");
  TempDir dir;
  c.options.insert(c.options.end(), {"--sound-sync", row.sync});
  if (row.videoStream) c.options.push_back("--video-stream");
  if (row.waveSeconds > 0) {
    const std::string wave = dir.file("tone.wav");
    std::ostringstream source;
    source << "sine=f=440:r=22050:d=" << row.waveSeconds;
    ASSERT_EQ(runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          source.str(), "-c:a", "pcm_s16le", "-ac", "1", wave}),
              0);
    c.options.insert(c.options.end(), {"--audio-file", wave});
  }
  const TestMovie movie = makeMovie(c, dir);
  ASSERT_TRUE(movie.error.empty()) << movie.error;
  ASSERT_TRUE(playWithSound(movie.path, 3.5, dir, "ruffle"));
  const std::vector<Level> levels = readLevels(dir.file("ruffle/audio.tsv"));
  // Each pass lasts a second from the first picture on; Ruffle starts the sound up to 155 ms
  // after the picture. Away from the ends of the tone (RMS about 0.09) it fills the pass.
  const double heardMs = std::min(row.waveSeconds > 0 ? row.waveSeconds : 1.0, 1.0) * 1000;
  for (int pass = 0; pass < 3; ++pass) {
    int loud = 0, all = 0, quiet = 0, afterwards = 0;
    for (const Level& l : levels) {
      const double t = l.ms - pass * 1000;
      if (t > 150 && t < heardMs - 150) {
        ++all;
        loud += l.rms > 0.03;
      } else if (t > heardMs + 200 && t < 1000) {
        ++afterwards;
        quiet += l.rms < 0.01;
      }
    }
    EXPECT_GT(all, 15) << "pass " << pass + 1 << ": too little sound recorded";
    EXPECT_GE(loud, all * 19 / 20) << "pass " << pass + 1 << ": " << loud << " of " << all
                                   << " windows heard";
    EXPECT_GE(quiet, afterwards * 19 / 20) << "pass " << pass + 1 << ": " << afterwards - quiet << " of "
                                           << afterwards << " windows after the file's end not silent";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, RufflePlaybackSound,
    testing::Values(PassCase{"ClipsOwnEvent", 0, "event"}, PassCase{"ClipsOwnStream", 0, "stream"},
                    PassCase{"WaveShorterEvent", 0.5, "event"}, PassCase{"WaveShorterStream", 0.5, "stream"},
                    PassCase{"WaveAsLongEvent", 1.0, "event"}, PassCase{"WaveAsLongStream", 1.0, "stream"},
                    PassCase{"WaveLongerEvent", 1.5, "event"}, PassCase{"WaveLongerStream", 1.5, "stream"},
                    PassCase{"VideoStreamEvent", 0, "event", true},
                    PassCase{"VideoStreamStream", 0, "stream", true},
                    PassCase{"VideoStreamWaveShorterStream", 0.5, "stream", true}),
    [](const testing::TestParamInfo<PassCase>& param) { return std::string(param.param.name); });

/// Makes at `path` a Motion JPEG AVI of `seconds` from the lavfi picture source `pictures`, with
/// mono 16-bit sound that beeps for 100 ms at 440 Hz at every whole second; false when FFmpeg
/// cannot.
bool makeBeepingClip(const std::string& path, const std::string& pictures, int seconds) {
  return runProgram(
             {"ffmpeg",
              "-hide_banner",
              "-loglevel",
              "error",
              "-y",
              "-f",
              "lavfi",
              "-i",
              pictures,
              "-f",
              "lavfi",
              "-i",
              "aevalsrc='if(lt(mod(t,1),0.1),0.5*sin(2*PI*440*t),0)':s=22050:d=" + std::to_string(seconds),
              "-c:v",
              "mjpeg",
              "-q:v",
              "2",
              "-pix_fmt",
              "yuvj420p",
              "-c:a",
              "pcm_s16le",
              "-ac",
              "1",
              path}) == 0;
}

// A minute of stream sound: at every second the sound's position and the frame on screen agree,
// and they do not drift apart. The clip beeps for 100 ms at every whole second; frame n shows its
// own colour (red 8 × (n mod 32), green 5 × (n / 32)), and 23 frames a second from a 25 per second
// clip leave no two frames alike. The sound's 958.7 samples a frame carry their rounding.
TEST(RuffleStreamSound, AMinuteOfStreamSoundKeepsTheFramesInStep) {
  SKIP_WITHOUT_PLAYER();
  TempDir dir;
  const std::string input = dir.file("minute.avi");
  ASSERT_TRUE(makeBeepingClip(
      input, "color=c=black:s=96x72:r=25:d=60,format=rgb24,geq=r='8*mod(N,32)':g='5*floor(N/32)':b='Y*3'",
      60));
  const std::string path = dir.file("minute.swf");
  std::string printed;
  ASSERT_EQ(runProgram({QUILLON_CONVERT, "-q", "90", "-r", "23", "--sound-sync", "stream", "-o", path, input},
                       &printed),
            0);
  const SwfView swf = readMovie(path);
  ASSERT_TRUE(swf.valid) << swf.error;
  std::vector<Colour> frameColours;
  for (const SwfTagView& tag : swf.tags)
    if (tag.code == 21 && tag.body.size() > 6)
      frameColours.push_back(patchMean(decodeJpeg({tag.body.begin() + 6, tag.body.end()})));
  ASSERT_EQ(frameColours.size(), 1380u);

  ASSERT_TRUE(playWithSound(path, 60.5, dir, "ruffle"));
  const std::vector<Sample> samples = readSamples(dir.file("ruffle/samples.tsv"));
  const std::vector<Level> levels = readLevels(dir.file("ruffle/audio.tsv"));
  ASSERT_FALSE(samples.empty());

  // The frame each sample of the page showed, and when each frame first appeared.
  std::map<size_t, double> appeared;
  for (const Sample& sample : samples) {
    size_t frame = 0;
    for (size_t j = 1; j < frameColours.size(); ++j)
      if (distance(sample.colour, frameColours[j]) < distance(sample.colour, frameColours[frame])) frame = j;
    appeared.emplace(frame, sample.ms);
  }
  // Each beep's start, heard after silence, is second k of the sound, which frame 23k begins.
  // How long before the beep that frame appeared: the pictures' lead on the sound.
  std::map<long, double> leads;  // ms, by second
  int quiet = 0;
  for (const Level& l : levels) {
    if (l.rms > 0.05 && quiet >= 10 && l.ms > 500) {
      const long second = std::lround(l.ms / 1000);
      const auto frame = appeared.find(static_cast<size_t>(23 * second));
      if (second < 60 && frame != appeared.end()) leads.emplace(second, l.ms - frame->second);
    }
    quiet = l.rms < 0.01 ? quiet + 1 : 0;
  }
  ASSERT_GT(leads.size(), 50u) << "beeps heard with their frame seen";
  ASSERT_TRUE(leads.contains(59)) << "the beep at 59 s and frame 1357";
  // Ruffle mixes a little ahead of what is heard, so the pictures lead the sound (measured here:
  // 65 to 90 ms in the first seconds), and the page sees a picture up to 17 ms late. Ruffle plays
  // about one sample fewer than each block holds, whatever its padding (measured: each second of
  // this sound took 0.9 ms less than a second, with blocks that fill their last byte and with
  // blocks that keep a bit or two; blocks whose padding held a code or two played 1.3 ms a second
  // long), and lets the sound run ahead of the pictures by that much rather than restart it, some
  // 50 ms over the minute; under load it may also skip ahead once by a few tens of ms. So: over the
  // minute the lead moves by no more than three frames either way, every second's lead lies within
  // two frames of the band between the first ten seconds' and the last ten's, and the frames never
  // lag the sound by more than two frames.
  const auto median = [&](long from, long to) {
    std::vector<double> values;
    for (const auto& [second, lead] : leads)
      if (second >= from && second < to) values.push_back(lead);
    std::sort(values.begin(), values.end());
    return values.empty() ? 1e9 : values[values.size() / 2];
  };
  const double frameMs = 1000.0 / 23, early = median(0, 11), late = median(50, 60);
  EXPECT_LE(std::fabs(late - early), 3 * frameMs)
      << "the frames drift from the sound: " << early << " then " << late;
  EXPECT_LE(std::fabs(early), 3 * frameMs);
  const double low = std::min(early, late), high = std::max(early, late);
  for (const auto& [second, lead] : leads) {
    EXPECT_GE(lead, std::max(low, 0.0) - 2 * frameMs)
        << "at " << second << " s the frames lag the sound by " << -lead << " ms";
    EXPECT_LE(lead, high + 2 * frameMs) << "at " << second << " s the frames lead by " << lead << " ms";
  }
  std::cout << "stream sound: the frames lead the sound by " << early << " ms in the first ten seconds, "
            << late << " ms in the last ten\n";
}

INSTANTIATE_TEST_SUITE_P(Movies, RufflePlayback, testing::ValuesIn(movieCases()), movieCaseName);

// Pages quillon-convert --page writes, played as they are, opened from disk and from a web server.

/// Plays the page at `page` ("file" or "server", play-movie.mjs --page) for `seconds`, what it
/// showed into dir/NAME; false after a test failure.
bool playPage(const std::string& page, const char* mode, double seconds, const TempDir& dir,
              const std::string& name, std::vector<std::string> extra = {}) {
  std::ostringstream secondsText;
  secondsText << seconds;
  std::vector<std::string> argv = {"node",       (kPlaybackDir / "play-movie.mjs").string(),
                                   page,         dir.file(name),
                                   "--page",     mode,
                                   "--seconds",  secondsText.str(),
                                   "--chromium", chromiumProgram()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const int status = runProgram(argv);
  EXPECT_EQ(status, 0) << "the driver failed on the page, opened from " << mode;
  return status == 0;
}

/// The picture nearest each sample's colour; `unknown` counts samples near none of them.
std::vector<long> nearestPictures(const std::vector<Sample>& samples, const std::vector<RgbImage>& pictures,
                                  int& unknown) {
  std::vector<Colour> colours;
  for (const RgbImage& p : pictures) colours.push_back(patchMean(p));
  std::vector<long> shown;
  unknown = 0;
  for (const Sample& s : samples) {
    size_t k = 0;
    for (size_t j = 1; j < colours.size(); ++j)
      if (distance(s.colour, colours[j]) < distance(s.colour, colours[k])) k = j;
    unknown += distance(s.colour, colours[k]) > 6;
    shown.push_back(static_cast<long>(k));
  }
  return shown;
}

class RufflePage : public testing::TestWithParam<const char*> {};

// The page plays its movie at the movie's size: the frames advance in order under the banner,
// and the movie loops.
TEST_P(RufflePage, PlaysTheMovieUnderTheBannerAndLoops) {
  SKIP_WITHOUT_PLAYER();
  MovieCase c = movieCases()[1];  // an AVI with sound, 8 frames at 8 per second
  ASSERT_STREQ(c.name, "AviWithSoundAt8");
  c.options.push_back("--page");
  TempDir dir;
  const TestMovie movie = makeMovie(c, dir);
  ASSERT_TRUE(movie.error.empty()) << movie.error;
  ASSERT_TRUE(std::filesystem::exists(dir.file("clip.html")));
  ASSERT_TRUE(playPage(dir.file("clip.html"), GetParam(), 2.5, dir, "page"));
  const std::vector<Sample> samples = readSamples(dir.file("page/samples.tsv"));
  ASSERT_GT(samples.size(), 40u);
  int unknown = 0;
  const std::vector<long> shown = nearestPictures(samples, movie.pictures, unknown);
  EXPECT_EQ(unknown, 0) << "samples that show none of the movie's pictures";
  EXPECT_EQ(shown.front(), 0) << "the page starts at frame 0";
  // Forward a frame or two at a time, once round from the last frame to the first.
  int loops = 0;
  std::set<long> seen;
  for (size_t i = 1; i < shown.size(); ++i) {
    seen.insert(shown[i]);
    const long step = shown[i] - shown[i - 1];
    if (step < 0) {
      ++loops;
      EXPECT_GE(shown[i - 1], 6) << "went back from frame " << shown[i - 1];
      EXPECT_LE(shown[i], 1) << "went back to frame " << shown[i];
    } else {
      EXPECT_LE(step, 2) << "skipped from frame " << shown[i - 1] << " to " << shown[i];
    }
  }
  EXPECT_GE(loops, 1) << "the movie loops";
  EXPECT_GE(seen.size(), 7u) << "frames shown";
  // Each picture drawn is its frame's under the banner, at the movie's size.
  const int bannerRows = c.width / 12 + 1;
  std::map<int, long> pictureFrame;
  for (size_t i = 0; i < samples.size(); ++i) pictureFrame.emplace(samples[i].picture, shown[i]);
  for (const auto& [picture, frame] : pictureFrame) {
    SCOPED_TRACE(testing::Message() << "shown-" << picture << ".png, frame " << frame);
    const RgbImage image = readPng(dir.file("page/shown-" + std::to_string(picture) + ".png"));
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    const RgbImage& jpeg = movie.pictures[static_cast<size_t>(frame)];
    EXPECT_GE(psnrBelow(image, jpeg, bannerRows), kMinPicturePsnr);
    EXPECT_GT(bannerPixels(image, jpeg, bannerRows), c.width * bannerRows / 40) << "the banner shows";
  }
}

INSTANTIATE_TEST_SUITE_P(From, RufflePage, testing::Values("file", "server"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param);
                         });

/// A clip of `seconds` at 25 pictures a second whose picture n has red 3n, and a 100 ms beep at
/// every whole second, converted at 8 frames a second into movies of `splitFrames` frames with a
/// page; the pictures of every part, in order, go into `pictures`. Empty on failure.
std::string splitClipPage(const TempDir& dir, int seconds, int width, int height, unsigned splitFrames,
                          std::vector<RgbImage>& pictures) {
  const std::string input = dir.file("chain.avi");
  const std::string size = std::to_string(width) + "x" + std::to_string(height),
                    length = std::to_string(seconds);
  if (!makeBeepingClip(
          input,
          "color=c=black:s=" + size + ":r=25:d=" + length + ",format=rgb24,geq=r='3*N':g='X/4':b='Y/4'",
          seconds)) {
    ADD_FAILURE() << "ffmpeg could not make " << input;
    return {};
  }
  std::string printed;
  if (runProgram({QUILLON_CONVERT, "-q", "90", "-r", "8", "--split-frames", std::to_string(splitFrames),
                  "--page", input},
                 &printed) != 0) {
    ADD_FAILURE() << "quillon-convert failed on " << input;
    return {};
  }
  const int parts = static_cast<int>((8u * static_cast<unsigned>(seconds) + splitFrames - 1) / splitFrames);
  for (int part = 1; part <= parts; ++part) {
    const SwfView swf = readMovie(dir.file("chain-" + std::to_string(part) + ".swf"));
    if (!swf.valid) {
      ADD_FAILURE() << "part " << part << ": " << swf.error;
      return {};
    }
    for (const SwfTagView& tag : swf.tags)
      if (tag.code == 21 && tag.body.size() > 6)
        pictures.push_back(decodeJpeg({tag.body.begin() + 6, tag.body.end()}));
  }
  return dir.file("chain.html");
}

class RuffleChain : public testing::TestWithParam<const char*> {};

// A split clip's page plays the parts in turn and then the first again, each part's pictures in
// order, and each part's sound (a beep on its first frame) starts with its first picture.
TEST_P(RuffleChain, PartsPlayInTurnWithTheirSoundAndLoopBackToTheFirst) {
  SKIP_WITHOUT_PLAYER();
  TempDir dir;
  std::vector<RgbImage> pictures;
  const std::string page = splitClipPage(dir, 3, 64, 48, 8, pictures);
  ASSERT_FALSE(page.empty());
  ASSERT_EQ(pictures.size(), 24u) << "three parts of eight frames";
  ASSERT_TRUE(playPage(page, GetParam(), 7.0, dir, "chain", {"--audio"}));
  const std::vector<Sample> samples = readSamples(dir.file("chain/samples.tsv"));
  ASSERT_FALSE(samples.empty());
  int unknown = 0;
  const std::vector<long> shown = nearestPictures(samples, pictures, unknown);
  // A part that is loading shows the last picture of the one before; the sampler sees nothing else.
  EXPECT_EQ(unknown, 0) << "samples that show none of the clip's pictures";

  // Passes through the clip: frames in order, a part's first frame after the last one's, and
  // from the last part to the first.
  std::vector<std::vector<double>> partStarts(3);  // ms at which each pass reached each part
  int passes = 1;
  long last = shown.front();
  EXPECT_EQ(last, 0);
  partStarts[0].push_back(samples.front().ms);
  for (size_t i = 1; i < shown.size(); ++i) {
    const long now = shown[i];
    if (now == last) continue;
    if (now < last) {
      EXPECT_GE(last, 22) << "went back from frame " << last << " at " << samples[i].ms << " ms";
      EXPECT_LE(now, 1) << "went back to frame " << now << " at " << samples[i].ms << " ms";
      ++passes;
    } else {
      EXPECT_LE(now - last, 2) << "skipped from frame " << last << " to " << now << " at " << samples[i].ms
                               << " ms";
    }
    if (now % 8 <= 1 && (now / 8 != last / 8 || now < last))
      partStarts[static_cast<size_t>(now / 8)].push_back(samples[i].ms);
    last = now;
  }
  EXPECT_GE(passes, 2) << "the last part goes back to the first";
  for (size_t part = 0; part < 3; ++part)
    EXPECT_GE(partStarts[part].size(), 2u) << "passes through part " << part + 1;

  // Each part's beep begins within 200 ms after its first picture shows (the players' event sound
  // lags the frame it starts on by up to 155 ms), and never before it.
  const std::vector<Level> levels = readLevels(dir.file("chain/audio.tsv"));
  std::vector<double> onsets;
  int quiet = 10;
  for (const Level& l : levels) {
    if (l.rms > 0.05 && quiet >= 10) onsets.push_back(l.ms);
    quiet = l.rms < 0.01 ? quiet + 1 : 0;
  }
  ASSERT_GE(onsets.size(), 4u) << "beeps heard";
  for (size_t part = 0; part < 3; ++part)
    for (double start : partStarts[part]) {
      if (start > samples.back().ms - 400) continue;  // the recording may end before its beep
      const auto near = std::find_if(onsets.begin(), onsets.end(),
                                     [&](double onset) { return onset > start - 60 && onset < start + 250; });
      EXPECT_NE(near, onsets.end()) << "part " << part + 1 << " shown at " << start << " ms: no beep with it";
    }
  std::cout << GetParam() << ": " << passes << " passes, beeps at";
  for (double onset : onsets) std::cout << ' ' << std::lround(onset);
  std::cout << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(From, RuffleChain, testing::Values("file", "server"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param);
                         });

// What Ruffle holds while a split clip plays: the renderer's memory (PSS) through three passes of
// a clip split in three. A player that keeps each part it loaded grows part by part and pass by
// pass; one that lets a part go when the next takes its place stays level. Printed, not judged.
TEST(RuffleChainMemory, ThreePassesOfAClipInThreeParts) {
  SKIP_WITHOUT_PLAYER();
  TempDir dir;
  std::vector<RgbImage> pictures;
  // Parts of 3 s, 24 pictures of 640 x 480: 29 MB of decoded pictures each.
  const std::string page = splitClipPage(dir, 9, 640, 480, 24, pictures);
  ASSERT_FALSE(page.empty());
  ASSERT_EQ(pictures.size(), 72u);
  ASSERT_TRUE(playPage(page, "server", 28.0, dir, "memory", {"--memory"}));
  const std::vector<Sample> samples = readSamples(dir.file("memory/samples.tsv"));
  int unknown = 0;
  const std::vector<long> shown = nearestPictures(samples, pictures, unknown);
  // The part on screen at each moment, and the highest PSS seen while each pass showed each part.
  std::ifstream in(dir.file("memory/memory.tsv"));
  std::map<std::pair<int, int>, long> peaks;  // (pass, part) -> kB
  double ms = 0;
  long kB = 0;
  size_t at = 0;
  int pass = 0;
  long previous = 0;
  while (in >> ms >> kB) {
    if (ms < 0) continue;
    for (; at < samples.size() && samples[at].ms <= ms; ++at) {
      if (shown[at] < previous) ++pass;
      previous = shown[at];
    }
    if (at == 0) continue;
    long& peak = peaks[{pass, static_cast<int>(previous / 24)}];
    peak = std::max(peak, kB);
  }
  ASSERT_GE(pass, 2) << "three passes played";
  std::cout << "renderer PSS (MB), highest while each part showed:\n";
  for (const auto& [key, peak] : peaks) {
    std::cout << "  pass " << key.first + 1 << " part " << key.second + 1 << ": " << peak / 1024 << "\n";
    RecordProperty(
        "pss_pass" + std::to_string(key.first + 1) + "_part" + std::to_string(key.second + 1) + "_kB",
        std::to_string(peak));
  }
}

// The WebGL renderer, which most people's Ruffle uses, draws the same first picture: seen in a
// screenshot of the page, since a WebGL canvas cannot be read in the page. Stills only, where the
// moment of the screenshot does not matter.
class RuffleWebGl : public PlayedMovie {};

TEST_P(RuffleWebGl, DrawsTheStillUnderTheBanner) {
  const MovieCase& c = GetParam();
  const std::string out = dir_.file("webgl");
  ASSERT_EQ(runProgram({"node", (kPlaybackDir / "play-movie.mjs").string(), movie_.path, out, "--seconds",
                        "1", "--renderer", "webgl", "--chromium", chromium_}),
            0);
  std::string text, line;
  for (std::ifstream in(out + "/movie.txt"); std::getline(in, line);) text += line + "\n";
  EXPECT_NE(text.find("renderer webgl\n"), std::string::npos) << text;

  const RgbImage shot = readPng(out + "/last.png");
  ASSERT_EQ(shot.width, c.width);
  ASSERT_EQ(shot.height, c.height);
  const int bannerRows = c.width / 12 + 1;
  const double psnr = psnrBelow(shot, movie_.pictures[0], bannerRows);
  std::cout << c.name << ": WebGL picture " << psnr << " dB below the banner\n";
  EXPECT_GE(psnr, kMinPicturePsnr);
  EXPECT_GT(bannerPixels(shot, movie_.pictures[0], bannerRows), c.width * bannerRows / 40)
      << "the banner shows";
}

std::vector<MovieCase> stills() {
  std::vector<MovieCase> cases;
  for (const MovieCase& c : movieCases())
    if (c.frames == 1) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Stills, RuffleWebGl, testing::ValuesIn(stills()), movieCaseName);

}  // namespace
}  // namespace quillon::test
