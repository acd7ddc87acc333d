#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "TestMovies.h"

namespace quillon::test {
namespace {

// Our movies played by the web build of Ruffle in headless Chromium (play-movie.mjs beside this
// file): the first frame is the movie's own picture under the banner, the frame on screen at
// time t is frame t × rate, and the movie starts again after its last frame.

/// Ruffle decodes each picture itself, with another JPEG decoder than ours; the two agree to about
/// 55 dB on these pictures. Neighbouring frames of the 25 per second clip, 8 red levels apart, lie
/// at 36 dB, and a shifted, flipped, scaled or recoloured picture far lower.
constexpr double kMinPicturePsnr = 45.0;

const std::filesystem::path kPlaybackDir = QUILLON_PLAYBACK_DIR;

/// Why the player cannot run here; empty when it can.
std::string playerMissing(std::string& chromium) {
  const char* setting = std::getenv("QUILLON_CHROMIUM");
  chromium = setting && *setting ? setting : findOnPath("chromium");
  if (chromium.empty()) return "no chromium on PATH (scripts/install-deps.sh installs it)";
  if (findOnPath("node").empty()) return "no node on PATH";
  for (const char* module : {"@ruffle-rs/ruffle/ruffle.js", "playwright-core/package.json"})
    if (!std::filesystem::exists(kPlaybackDir / "node_modules" / module))
      return std::string("no ") + module + " (npm ci in tests/playback)";
  return {};
}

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

class RufflePlayback : public testing::TestWithParam<MovieCase> {};

TEST_P(RufflePlayback, ShowsEachFrameAtItsTimeUnderTheBannerAndLoops) {
  const MovieCase& c = GetParam();
  std::string chromium;
  if (const std::string missing = playerMissing(chromium); !missing.empty()) {
    if (inCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  TempDir dir;
  const TestMovie movie = makeMovie(c, dir);
  ASSERT_TRUE(movie.error.empty()) << movie.error;
  ASSERT_EQ(movie.pictures.size(), c.frames);

  // A still is watched briefly, a clip for two passes.
  const double seconds = c.frames == 1 ? 0.4 : 2.0 * c.frames / c.rate;
  const std::string out = dir.file("ruffle");
  std::ostringstream secondsText;
  secondsText << seconds;
  ASSERT_EQ(runProgram({"node", (kPlaybackDir / "play-movie.mjs").string(), movie.path, out, "--seconds",
                        secondsText.str(), "--chromium", chromium}),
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
  for (const RgbImage& p : movie.pictures) frameColours.push_back(patchMean(p));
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
    const RgbImage& jpeg = movie.pictures[static_cast<size_t>(frame)];
    const double psnr = psnrBelow(image, jpeg, bannerRows);
    if (frame == 0 && !firstSeen) {
      firstSeen = true;
      RecordProperty("first_frame_psnr", std::to_string(psnr));
      std::cout << c.name << ": first frame " << psnr << " dB below the banner\n";
    }
    worst = std::min(worst, psnr);
    EXPECT_GE(psnr, kMinPicturePsnr);
    EXPECT_GT(bannerPixels(image, jpeg, bannerRows), c.width * bannerRows / 40) << "the banner shows";
  }
  EXPECT_TRUE(firstSeen) << "frame 0 was drawn";
  std::cout << c.name << ": " << pictureFrame.size() << " pictures drawn, the worst " << worst << " dB\n";

  // Time: the first pass shows the frames in order, but may show them late: Ruffle decodes each
  // picture when it first draws it, and on a loaded machine it falls behind and then catches up.
  // The movie starts again n frames after it started, so the second pass's frame 0 dates the
  // start (up to one page frame after it), and from there on frame t × rate, or a neighbour of
  // it, is on screen at every sample.
  const long n = static_cast<long>(c.frames);
  if (n == 1) {
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0), static_cast<long>(shown.size()));
    return;
  }
  // The first step back is the loop: from (nearly) the last frame to (nearly) frame 0.
  size_t loop = 1;
  while (loop < shown.size() && shown[loop] >= shown[loop - 1]) ++loop;
  ASSERT_LT(loop, shown.size()) << "frame 0 comes back after the last frame";
  EXPECT_GE(shown[loop - 1], n - 2) << "the first pass reaches the last frame before it goes back";
  EXPECT_LE(shown[loop], 1) << "the second pass starts at frame 0";
  const double frameMs = 1000.0 / c.rate,
               startMs = samples[loop].ms - static_cast<double>(n + shown[loop]) * frameMs;
  ASSERT_GT(samples.back().ms - samples[loop].ms, 0.5 * n * frameMs)
      << "half the second pass at least was seen";
  int late = 0;
  for (size_t i = loop; i < samples.size(); ++i) {
    const auto expected = static_cast<long>(std::floor((samples[i].ms - startMs) / frameMs));
    const long off = ((shown[i] - expected) % n + n) % n;
    if (off > 1 && off < n - 1 && late++ < 3)
      ADD_FAILURE() << "at " << samples[i].ms - startMs << " ms frame " << shown[i] << " shows, not "
                    << expected % n;
  }
  EXPECT_EQ(late, 0) << "of " << samples.size() - loop
                     << " samples of the second pass, off by more than a frame";
}

INSTANTIATE_TEST_SUITE_P(Movies, RufflePlayback, testing::ValuesIn(movieCases()), movieCaseName);

// The WebGL renderer, which most people's Ruffle uses, draws the same first picture: seen in a
// screenshot of the page, since a WebGL canvas cannot be read in the page. Stills only, where the
// moment of the screenshot does not matter.
class RuffleWebGl : public testing::TestWithParam<MovieCase> {};

TEST_P(RuffleWebGl, DrawsTheStillUnderTheBanner) {
  const MovieCase& c = GetParam();
  std::string chromium;
  if (const std::string missing = playerMissing(chromium); !missing.empty()) {
    if (inCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  TempDir dir;
  const TestMovie movie = makeMovie(c, dir);
  ASSERT_TRUE(movie.error.empty()) << movie.error;
  ASSERT_EQ(movie.pictures.size(), 1u);
  const std::string out = dir.file("webgl");
  ASSERT_EQ(runProgram({"node", (kPlaybackDir / "play-movie.mjs").string(), movie.path, out, "--seconds", "1",
                        "--renderer", "webgl", "--chromium", chromium}),
            0);
  std::string text, line;
  for (std::ifstream in(out + "/movie.txt"); std::getline(in, line);) text += line + "\n";
  EXPECT_NE(text.find("renderer webgl\n"), std::string::npos) << text;

  const RgbImage shot = readPng(out + "/last.png");
  ASSERT_EQ(shot.width, c.width);
  ASSERT_EQ(shot.height, c.height);
  const int bannerRows = c.width / 12 + 1;
  const double psnr = psnrBelow(shot, movie.pictures[0], bannerRows);
  std::cout << c.name << ": WebGL picture " << psnr << " dB below the banner\n";
  EXPECT_GE(psnr, kMinPicturePsnr);
  EXPECT_GT(bannerPixels(shot, movie.pictures[0], bannerRows), c.width * bannerRows / 40)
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
