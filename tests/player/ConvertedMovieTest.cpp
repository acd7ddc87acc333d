#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <numbers>

#include "QtTestApplication.h"
#include "convert/Generate.h"
#include "player/SwfParser.h"
#include "player/SwfRenderer.h"
#include "player/SwfSoundDecoder.h"
#include "player/SwfTimeline.h"
#include "support/JpegDecode.h"
#include "support/MovieStructure.h"

namespace quillon {
namespace {

// Movies written by our own converter, played back: what the player shows must be the picture
// that went in, with the banner on top, and the sound must come back as the tone that went in.

/// PSNR over the rows from `firstRow` down, in dB.
double psnr(const QImage& a, const QImage& b, int firstRow) {
  double squared = 0;
  size_t count = 0;
  for (int y = firstRow; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      for (int d : {p.red() - q.red(), p.green() - q.green(), p.blue() - q.blue()}) squared += d * d;
      count += 3;
    }
  return squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(count) / squared);
}

class ConvertedMovieTest : public testing::Test {
 protected:
  // Each test runs in a folder of its own, so that tests running side by side share nothing.
  void SetUp() override {
    test::qtApplication();
    previous_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
  }
  void TearDown() override { QDir::setCurrent(previous_); }

  std::shared_ptr<const SwfMovie> convert(const QString& source, const QString& name,
                                          SoundSync sync = SoundSync::Event, unsigned frameRate = 8,
                                          unsigned jobs = 0, bool videoStream = false) {
    QString input = dir_.filePath(name);
    if (!QFile::exists(input) && !QFile::copy(source, input)) return nullptr;
    ConversionSettings settings;
    settings.inputPath = input.toStdString();
    settings.soundSync = sync;
    settings.frameRate = frameRate;
    settings.jobs = jobs;
    settings.videoStream = videoStream;
    if (videoStream) settings.quality = 90;
    SilentUserInterface ui;
    if (!generate(settings, ui)) return nullptr;
    QFile file(QString::fromStdString(settings.outputPath));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    QByteArray bytes = file.readAll();
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        static_cast<size_t>(bytes.size()));
    (void)test::readMovie(data);
    return parseSwf(data);
  }

  QTemporaryDir dir_;
  QString previous_;
};

bool isBannerGreen(QColor c) { return c.green() > 200 && c.red() < 80 && c.blue() < 80; }

TEST_F(ConvertedMovieTest, StillPictureComesBackUnderItsBanner) {
  const QString source = QStringLiteral(QUILLON_TEST_DATA_DIR "/../../examples/sample.bmp");
  auto movie = convert(source, "sample.bmp");
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->frames.size(), 1u);
  QImage original(source);
  ASSERT_FALSE(original.isNull());
  QImage shown = SwfRenderer::renderFrame(movie, 0, original.size());

  // Below the banner (its letters end 40·width/600 pixels down) the picture is the JPEG at
  // quality 50 of the original: 30 dB is well inside what that costs on this picture.
  const int bannerBottom = 40 * original.width() / 600 + 2;
  EXPECT_GT(psnr(shown, original, bannerBottom), 30.0);

  // The banner: green letters across the top left 8/15 of the width, none to the right of it.
  int green = 0, greenRight = 0;
  for (int y = 0; y < bannerBottom; ++y)
    for (int x = 0; x < original.width(); ++x)
      if (isBannerGreen(shown.pixelColor(x, y)) && !isBannerGreen(original.pixelColor(x, y)))
        ++(x < original.width() * 8 / 15 + 2 ? green : greenRight);
  EXPECT_GT(green, 300);
  EXPECT_EQ(greenRight, 0);
}

TEST_F(ConvertedMovieTest, ClipFramesShowTheirPicturesAndTheSoundDecodesToTheTone) {
  // 16 × 12 frames where pixel (x, y) of frame n is red 20n, green 16x, blue 20y, with half a
  // second of a 440 Hz sine.
  auto movie = convert(QStringLiteral(QUILLON_TEST_DATA_DIR "/avi/raw_pcm.avi"), "clip.avi");
  ASSERT_NE(movie, nullptr);
  ASSERT_GT(movie->frames.size(), 2u);
  EXPECT_DOUBLE_EQ(movie->frameRate, 8.0);

  SwfTimeline timeline(*movie);
  for (int frame : {0, static_cast<int>(movie->frames.size()) - 1}) {
    SCOPED_TRACE(frame);
    timeline.gotoFrame(frame);
    // The frame's own picture is the one shape on the list below the banner.
    const SwfBitmap* bitmap = nullptr;
    for (const auto& [depth, object] : timeline.objects())
      if (const auto* shape = movie->find<SwfShape>(object.characterId))
        for (const SwfFillStyle& fill : shape->fills)
          if (fill.kind == SwfFillStyle::Kind::Bitmap) bitmap = movie->find<SwfBitmap>(fill.bitmapId);
    ASSERT_NE(bitmap, nullptr);
    test::RgbImage decoded = test::decodeJpeg(bitmap->jpeg);
    ASSERT_EQ(decoded.width, 16);
    ASSERT_EQ(decoded.height, 12);
    QImage expected(decoded.rgb.data(), 16, 12, 16 * 3, QImage::Format_RGB888);
    QImage shown = SwfRenderer::renderFrame(movie, frame, QSize(16, 12));
    EXPECT_GT(psnr(shown, expected, 2), 40.0);
    if (frame == 0) {
      QImage source(16, 12, QImage::Format_RGB32);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) source.setPixelColor(x, y, QColor(0, 16 * x, 20 * y));
      EXPECT_GT(psnr(shown, source, 2), 28.0);
    }
  }

  const SwfSound* sound = nullptr;
  for (const auto& [id, character] : movie->dictionary)
    if (const auto* s = std::get_if<SwfSound>(&character)) sound = s;
  ASSERT_NE(sound, nullptr);
  PcmSound pcm = decodeSound(*sound);
  ASSERT_EQ(pcm.channels, 1);
  // Half a second of sound in a movie whose 8 pictures last a second: it is filled up to the
  // pictures' length, so that it has ended when the movie comes round again.
  ASSERT_EQ(movie->frames.size(), 8u);
  ASSERT_EQ(pcm.sampleRate, 11025);
  ASSERT_EQ(pcm.samples.size(), 11025u);
  const std::vector<int16_t> toneHalf(pcm.samples.begin(), pcm.samples.begin() + 5400);
  double late = 0;
  for (size_t i = 5700; i < pcm.samples.size(); ++i)
    late = std::max(late, std::abs(static_cast<double>(pcm.samples[i])));
  EXPECT_LT(late, 600);
  // Share of the energy at 440 Hz (Goertzel): the tone survives resampling and 2-bit codes.
  double w = 2 * std::numbers::pi * 440.0 / pcm.sampleRate, s1 = 0, s2 = 0, total = 0;
  for (int16_t v : toneHalf) {
    double s0 = v + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
    total += static_cast<double>(v) * v;
  }
  double tone = (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) * 2 / static_cast<double>(toneHalf.size());
  EXPECT_GT(tone / total, 0.8);
}

/// The bitmap filling the picture shown below the banner once the timeline reached its frame.
const SwfBitmap* shownPicture(const SwfMovie& movie, const SwfTimeline& timeline,
                              uint16_t* bitmapId = nullptr) {
  for (const auto& [depth, object] : timeline.objects())
    if (const auto* shape = movie.find<SwfShape>(object.characterId))
      for (const SwfFillStyle& fill : shape->fills)
        if (const SwfBitmap* bitmap =
                fill.kind == SwfFillStyle::Kind::Bitmap ? movie.find<SwfBitmap>(fill.bitmapId) : nullptr) {
          if (bitmapId) *bitmapId = fill.bitmapId;
          return bitmap;
        }
  return nullptr;
}

// A clip whose pictures last longer than a movie frame shows each of them in several frames:
// each is defined once, the frames after its first only show it on, and every frame still shows
// the picture it always did, at every job count. raw_pcm.avi: 10 pictures at 10 a second, red
// 20 n; vfr.mp4: 25 pictures, the first five 0.1 s apart, grey of luma 16 + 37 n, no sound;
// still.mpg: 25 pictures of one grey whose P pictures repeat the picture before them (a picture
// coded anew, an I picture, is a new bitmap).
TEST_F(ConvertedMovieTest, AFrameThatShowsThePictureBeforeItAgainDefinesNoBitmap) {
  struct Row {
    const char* name;
    const char* file;
    const char* input;
    size_t frames;
    size_t pictures;
    bool sound;
    std::function<int(int)> pictureOf;                // the source picture of each frame
    std::function<int(const test::RgbImage&)> level;  // what the picture says of its number
    std::function<int(int)> expectedLevel;
  };
  const Row rows[] = {
      {"a 10 per second AVI at 25", "/avi/raw_pcm.avi", "clip.avi", 25, 10, true,
       [](int k) { return k * 2 / 5; }, [](const test::RgbImage& p) { return p.at(8, 6)[0]; },
       [](int n) { return 20 * n; }},
      {"pictures of two lengths at 25", "/media/vfr.mp4", "clip.mp4", 32, 24, false,
       [](int k) { return k <= 12 ? k * 2 / 5 : k - 8; },
       [](const test::RgbImage& p) { return p.at(48, 36)[1]; },
       [](int n) { return static_cast<int>(((16 + 37 * n % 200) - 16) * 255.0 / 219.0 + 0.5); }},
      {"an MPEG-1 clip of empty P pictures at its own rate", "/mpeg/still.mpg", "clip.mpg", 25, 3, false,
       [](int k) { return k / 12 * 12; }, [](const test::RgbImage& p) { return p.at(32, 24)[1]; },
       [](int) { return 128; }},
  };
  for (const Row& row : rows)
    for (unsigned jobs : {1u, 4u}) {
      SCOPED_TRACE(testing::Message() << row.name << ", --jobs " << jobs);
      auto movie =
          convert(QStringLiteral(QUILLON_TEST_DATA_DIR) + row.file, row.input, SoundSync::Stream, 25, jobs);
      ASSERT_NE(movie, nullptr);
      ASSERT_EQ(movie->frames.size(), row.frames);
      size_t bitmaps = 0;
      for (const auto& [id, character] : movie->dictionary)
        bitmaps += std::holds_alternative<SwfBitmap>(character);
      EXPECT_EQ(bitmaps, row.pictures);
      SwfTimeline timeline(*movie);
      uint16_t shownBefore = 0;
      for (int k = 0; k < static_cast<int>(row.frames); ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        timeline.gotoFrame(k);
        uint16_t id = 0;
        const SwfBitmap* bitmap = shownPicture(*movie, timeline, &id);
        ASSERT_NE(bitmap, nullptr);
        const bool again = k > 0 && row.pictureOf(k) == row.pictureOf(k - 1);
        EXPECT_EQ(id == shownBefore, again);
        // A frame that only shows its picture on carries its sound and nothing else.
        if (again) {
          EXPECT_TRUE(movie->frames[static_cast<size_t>(k)].ops.empty());
        }
        EXPECT_EQ(movie->frames[static_cast<size_t>(k)].streamBlock.has_value(), row.sound);
        EXPECT_NEAR(row.level(test::decodeJpeg(bitmap->jpeg)), row.expectedLevel(row.pictureOf(k)), 8);
        shownBefore = id;
      }
    }
}

const SwfSound* onlySound(const SwfMovie& movie) {
  for (const auto& [id, character] : movie.dictionary)
    if (const auto* s = std::get_if<SwfSound>(&character)) return s;
  return nullptr;
}

// The same clip as an event sound and as a stream: in the preview's timeline the event sound
// starts on every pass of the loop, the stream starts with frame 0 of every pass, and the
// stream's blocks played one after another are the event sound within ADPCM's error.
TEST_F(ConvertedMovieTest, ClipSoundPlaysOnEveryPassAndAsAStreamMatchesTheEventSound) {
  const QString clip = QStringLiteral(QUILLON_TEST_DATA_DIR "/avi/raw_pcm.avi");
  auto event = convert(clip, "clip.avi");
  auto stream = convert(clip, "clip.avi", SoundSync::Stream);
  ASSERT_NE(event, nullptr);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(event->frames.size(), 8u);
  ASSERT_EQ(stream->frames.size(), 8u);

  const SwfSound* sound = onlySound(*event);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(onlySound(*stream), nullptr);
  ASSERT_TRUE(stream->soundStream);
  EXPECT_EQ(stream->soundStream->rateCode, sound->rateCode);

  SwfTimeline eventTimeline(*event), streamTimeline(*stream);
  int eventStarts = 0, streamStarts = 0;
  for (int shown = 0; shown < 3 * 8; ++shown) {
    const auto started = shown == 0 ? eventTimeline.gotoFrame(0) : eventTimeline.advance();
    for (const SwfStartSoundOp& op : started) eventStarts += op.syncStop ? 0 : 1;
    if (shown == 0)
      streamTimeline.gotoFrame(0);
    else
      streamTimeline.advance();
    if (streamTimeline.streamStarts()) {
      EXPECT_EQ(streamTimeline.currentFrame(), 0);
      ++streamStarts;
    }
  }
  EXPECT_EQ(eventStarts, 3);
  EXPECT_EQ(streamStarts, 3);

  const PcmSound whole = decodeSound(*sound);
  const PcmSound streamed = decodeStream(*stream, 0);
  ASSERT_EQ(streamed.sampleRate, whole.sampleRate);
  ASSERT_EQ(streamed.samples.size(), whole.samples.size());
  // Over the tone, the two forms differ by no more than 2-bit codes miss the tone itself.
  double difference = 0, signal = 0;
  for (size_t i = 0; i < 5400; ++i) {
    difference += std::pow(static_cast<double>(streamed.samples[i]) - whole.samples[i], 2);
    signal += std::pow(static_cast<double>(whole.samples[i]), 2);
  }
  EXPECT_LT(difference / signal, 0.1);
  // Started from a later frame, the stream plays from that frame's share on (blocks end within
  // a few samples of their frame's time, where they need no padding).
  EXPECT_NEAR(static_cast<double>(decodeStream(*stream, 4).samples.size()),
              static_cast<double>(whole.samples.size() - streamSampleAt(*stream, 4)), 8);
}

// A video-stream movie in the preview: each frame shows its own picture of the clip, decoded
// from the stream at the clip's odd size, across the keyframes every second (25 frames), and
// playing on through the loop, or jumping back inside a keyframe interval, shows the very
// pictures that playing from the start does. colour_count.avi: 100 frames 35 × 27 at 25 a
// second, frame n red 16 (n mod 16), green 40 (n / 16), blue 8y.
TEST_F(ConvertedMovieTest, VideoStreamPlaysEachPictureAtItsFrameAndLoops) {
  auto movie = convert(QStringLiteral(QUILLON_TEST_DATA_DIR "/avi/colour_count.avi"), "clip.avi",
                       SoundSync::Event, 25, 0, true);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->version, 6);
  ASSERT_EQ(movie->frames.size(), 100u);
  ASSERT_EQ(movie->videoStreams.size(), 1u);
  const SwfVideoStream* video = &movie->videoStreams.begin()->second;
  EXPECT_EQ(video->width, 35);
  EXPECT_EQ(video->height, 27);
  EXPECT_EQ(video->frames.size(), 100u);

  const QSize size(35, 27);
  const auto clipPicture = [&](int n) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x)
        picture.setPixelColor(x, y, QColor(16 * (n % 16), 40 * (n / 16), 8 * y));
    return picture;
  };
  const int bannerBottom = 40 * size.width() / 600 + 2;
  // One renderer for the whole run, as the player widget keeps: it decodes on from the picture
  // it holds.
  SwfTimeline timeline(*movie);
  SwfRenderer renderer(movie);
  const auto paint = [&] {
    QImage shown(size, QImage::Format_RGB32);
    QPainter painter(&shown);
    renderer.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), timeline);
    return shown;
  };
  std::vector<QImage> firstPass;
  for (int k = 0; k < 100; ++k) {
    SCOPED_TRACE(testing::Message() << "frame " << k);
    if (k == 0)
      timeline.gotoFrame(0);
    else
      timeline.advance();
    firstPass.push_back(paint());
    // Its own picture, and nearer to it than to the frames beside it (16 red levels away).
    const double own = psnr(firstPass.back(), clipPicture(k), bannerBottom);
    EXPECT_GT(own, 35.0);
    for (int other : {k - 1, k + 1}) {
      if (other < 0 || other >= 100) continue;
      EXPECT_GT(own, psnr(firstPass.back(), clipPicture(other), bannerBottom) + 6);
    }
  }
  for (int k = 0; k < 100; ++k) {
    timeline.advance();
    ASSERT_EQ(timeline.currentFrame(), k);
    EXPECT_EQ(paint(), firstPass[static_cast<size_t>(k)]) << "frame " << k << " of the second pass";
  }
  for (int k : {80, 76, 74, 3, 99}) {
    timeline.gotoFrame(k);
    EXPECT_EQ(paint(), firstPass[static_cast<size_t>(k)]) << "frame " << k << " reached by a jump";
    EXPECT_EQ(SwfRenderer::renderFrame(movie, k, size), firstPass[static_cast<size_t>(k)]);
  }
}

}  // namespace
}  // namespace quillon
