#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <map>

#include "QtTestApplication.h"
#include "SwfTestWriter.h"
#include "player/SwfParser.h"
#include "player/SwfPlayerWidget.h"
#include "player/SwfRenderer.h"

namespace quillon {
namespace {

using test::BitWriter;
using test::SwfTestWriter;

class SwfRendererTest : public testing::Test {
 protected:
  void SetUp() override { test::qtApplication(); }
};

std::shared_ptr<const SwfMovie> parse(const std::vector<uint8_t>& bytes) { return parseSwf(bytes); }

QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

TEST_F(SwfRendererTest, ShowAllKeepsTheAspectAndCentresTheStage) {
  // A 100 × 50 stage with a blue background and a red 20 × 20 px square at (10, 10) px.
  SwfTestWriter w(100, 50, 12);
  w.background(0, 0, 255);
  w.solidRectangle(1, 400, 400, 0xFF0000FF);
  w.place(1, 1, 1.0, 200, 200);
  w.showFrame();
  auto movie = parse(w.bytes());
  ASSERT_NE(movie, nullptr);

  // Twice as large, in a square: the stage is 200 × 100 with 50-pixel bands above and below,
  // which show the background colour.
  QImage image = SwfRenderer::renderFrame(movie, 0, QSize(200, 200));
  struct Probe {
    const char* name;
    int x, y;
    QRgb expected;
  };
  const Probe probes[] = {
      {"square centre", 40, 50 + 40, 0xFF0000},           {"square just inside", 22, 50 + 22, 0xFF0000},
      {"stage beside the square", 100, 100, 0x0000FF},    {"band above the stage", 100, 10, 0x0000FF},
      {"just outside the square", 17, 50 + 40, 0x0000FF},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(pixel(image, p.x, p.y), p.expected);
  }
}

TEST_F(SwfRendererTest, StrokesLineStylesScaledWithTheShape) {
  SwfTestWriter w(100, 100, 12);
  w.background(255, 255, 255);
  w.solidRectangle(1, 1000, 1000, 0x00FF00FF, 80, 0x000000FF);  // 4-pixel black outline
  w.place(1, 1, 1.0, 400, 400);
  w.showFrame();
  QImage image = SwfRenderer::renderFrame(parse(w.bytes()), 0, QSize(100, 100));
  EXPECT_EQ(pixel(image, 20, 40), 0x000000u);  // on the left edge at x = 20
  EXPECT_EQ(pixel(image, 45, 45), 0x00FF00u);
  EXPECT_EQ(pixel(image, 10, 10), 0xFFFFFFu);
}

QByteArray jpegOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 95);
  return bytes;
}

TEST_F(SwfRendererTest, DrawsJpegBitmapsThroughTheFillMatrix) {
  // A four-colour 16 × 16 picture, stored as DefineBitsJPEG2 with the erroneous header, and as
  // DefineBits whose tables arrive in a JPEGTables tag (the split at the first scan header).
  QImage picture(16, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      picture.setPixel(x, y, x < 8 ? (y < 8 ? 0xFF0000 : 0x00FF00) : (y < 8 ? 0x0000FF : 0xFFFFFF));
  QByteArray jpeg = jpegOf(picture);
  std::vector<uint8_t> stream(jpeg.begin(), jpeg.end());
  qsizetype sofAt = jpeg.indexOf("\xFF\xC0");
  ASSERT_GT(sofAt, 0);
  auto sof = static_cast<size_t>(sofAt);

  std::vector<uint8_t> jpeg2{1, 0, 0xFF, 0xD9, 0xFF, 0xD8};
  jpeg2.insert(jpeg2.end(), stream.begin(), stream.end());
  std::vector<uint8_t> tables(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(sof));
  tables.insert(tables.end(), {0xFF, 0xD9});
  std::vector<uint8_t> bits{2, 0, 0xFF, 0xD8};
  bits.insert(bits.end(), stream.begin() + static_cast<std::ptrdiff_t>(sof), stream.end());

  for (bool viaTables : {false, true}) {
    SCOPED_TRACE(viaTables ? "DefineBits with JPEGTables" : "DefineBitsJPEG2");
    SwfTestWriter w(32, 32, 12);
    if (viaTables) {
      w.tag(8, tables);
      w.tag(6, bits);
    } else {
      w.tag(21, jpeg2);
    }
    w.bitmapRectangle(3, viaTables ? 2 : 1, 320, 320);
    w.place(1, 3, 2.0);  // the 16-pixel picture fills the 32-pixel stage
    w.showFrame();
    QImage image = SwfRenderer::renderFrame(parse(w.bytes()), 0, QSize(32, 32));
    const std::pair<QPoint, QColor> probes[] = {
        {{6, 6}, Qt::red}, {{6, 26}, Qt::green}, {{26, 6}, Qt::blue}, {{26, 26}, Qt::white}};
    for (const auto& [at, expected] : probes) {
      QColor got = image.pixelColor(at);
      EXPECT_NEAR(got.red(), expected.red(), 24) << at.x() << "," << at.y();
      EXPECT_NEAR(got.green(), expected.green(), 24);
      EXPECT_NEAR(got.blue(), expected.blue(), 24);
    }
  }
}

TEST_F(SwfRendererTest, DrawsGlyphsAtTheTextHeightAndColour) {
  SwfTestWriter w(100, 100, 12);
  w.background(255, 255, 255);
  // One square glyph filling the 1024-unit em: 0..1024 in both directions.
  BitWriter glyph;
  glyph.bits(1, 4);
  glyph.bits(0, 4);
  glyph.bits(0b000101, 6);  // fill 1 on the right, move
  glyph.bits(2, 5);
  glyph.sbits(0, 2);
  glyph.sbits(0, 2);
  glyph.bits(1, 1);
  for (auto [dx, dy] : {std::pair{1024, 0}, {0, 1024}, {-1024, 0}, {0, -1024}}) {
    glyph.bits(0b11, 2);
    glyph.bits(12 - 2, 4);
    glyph.bits(0, 1);
    glyph.bits(dx == 0 ? 1 : 0, 1);
    glyph.sbits(dx == 0 ? dy : dx, 12);
  }
  glyph.bits(0, 6);
  glyph.align();
  BitWriter font;
  font.u16(1);
  font.u16(2);
  font.raw(glyph.bytes());
  w.tag(10, font);
  // Text: height 400 twips (20 px), green, at x 200, y 600 twips; two glyphs 500 twips apart.
  BitWriter text;
  text.u16(2);
  text.rect(0, 2000, 0, 2000);
  text.u8(0);
  text.u8(1);
  text.u8(11);
  text.bits(0b1000'1111, 8);
  text.u16(1);
  SwfTestWriter::color(text, 0x00C000FF);
  text.u16(200);
  text.u16(600);
  text.u16(400);
  text.bits(0, 1);
  text.bits(2, 7);
  text.bits(0, 1);
  text.sbits(500, 11);
  text.bits(0, 1);
  text.sbits(500, 11);
  text.align();
  text.u8(0);
  w.tag(33, text);
  w.place(1, 2);
  w.showFrame();
  QImage image = SwfRenderer::renderFrame(parse(w.bytes()), 0, QSize(100, 100));
  EXPECT_EQ(pixel(image, 15, 35), 0x00C000u);  // first glyph: x 10..30, y 30..50
  EXPECT_EQ(pixel(image, 45, 35), 0x00C000u);  // second glyph: x 35..55
  EXPECT_EQ(pixel(image, 32, 35), 0xFFFFFFu);  // the gap between them
  EXPECT_EQ(pixel(image, 15, 55), 0xFFFFFFu);  // below the glyphs
}

class RecordingSoundOutput final : public SwfSoundOutput {
 public:
  explicit RecordingSoundOutput(std::map<uint16_t, int>& starts) : starts_(starts) {}
  void start(uint16_t id, const PcmSound& sound, int) override {
    if (!sound.samples.empty()) ++starts_[id];
    playing_[id] = true;
  }
  bool isPlaying(uint16_t id) const override { return playing_.contains(id) && playing_.at(id); }
  void stop(uint16_t id) override { playing_[id] = false; }
  void stopAll() override { playing_.clear(); }

 private:
  std::map<uint16_t, int>& starts_;
  std::map<uint16_t, bool> playing_;
};

TEST_F(SwfRendererTest, PlayerReadsTheFileAtOnceLoopsAndHonoursSyncNoMultiple) {
  // Frame 0 starts sound 1 with SyncNoMultiple and sound 2 without; two frames in all. Both
  // sounds claim 65536 samples at 5.5 kHz, far longer than the movie.
  SwfTestWriter w(10, 10, 25);
  w.tag(14, std::vector<uint8_t>{1, 0, 0x12, 0, 0, 1, 0, 0x00, 0x00, 0x00, 0x00});
  w.tag(14, std::vector<uint8_t>{2, 0, 0x12, 0, 0, 1, 0, 0x00, 0x00, 0x00, 0x00});
  w.tag(15, std::vector<uint8_t>{1, 0, 0x10});
  w.tag(15, std::vector<uint8_t>{2, 0, 0x00});
  w.showFrame();
  w.showFrame();
  QTemporaryDir dir;
  QString path = dir.filePath("movie.swf");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    auto bytes = w.bytes();
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }
  std::map<uint16_t, int> starts;
  SwfPlayerWidget player;
  player.setSoundOutput(std::make_unique<RecordingSoundOutput>(starts));
  ASSERT_TRUE(player.loadMovie(path));
  EXPECT_TRUE(player.isPlaying());
  EXPECT_TRUE(QFile::remove(path));  // nothing holds the file open

  player.gotoFrame(1);
  player.gotoFrame(0);  // the loop comes round while both sounds still play
  EXPECT_EQ(starts[1], 1);
  EXPECT_EQ(starts[2], 2);

  player.stop();
  EXPECT_FALSE(player.isPlaying());
  player.unloadMovie();
  EXPECT_FALSE(player.hasMovie());
}

// A stream (our converter's, 8 frames) is one voice started with frame 0 and again when the loop
// brings frame 0 back, never in between.
TEST_F(SwfRendererTest, PlayerStartsTheStreamWithEveryPass) {
  std::map<uint16_t, int> starts;
  SwfPlayerWidget player;
  player.setPlayOnLoad(false);
  player.setSoundOutput(std::make_unique<RecordingSoundOutput>(starts));
  ASSERT_TRUE(player.loadMovie(QStringLiteral(QUILLON_TEST_DATA_DIR "/player/stream.swf")));
  ASSERT_EQ(player.frameCount(), 8);
  EXPECT_EQ(starts[0], 1);
  for (int frame = 1; frame < 8; ++frame) player.gotoFrame(frame);
  EXPECT_EQ(starts[0], 1);
  player.gotoFrame(0);
  EXPECT_EQ(starts[0], 2);
  EXPECT_EQ(starts.size(), 1u) << "no event sound";
}

TEST_F(SwfRendererTest, PlayerShowsNothingForMissingOrDamagedFiles) {
  QTemporaryDir dir;
  QString damaged = dir.filePath("damaged.swf");
  {
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("FWS\x04\x20\x00\x00\x00\x78", 9);
  }
  SwfPlayerWidget player;
  for (const QString& path : {QString(), dir.filePath("missing.swf"), damaged}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(player.loadMovie(path));
    EXPECT_FALSE(player.hasMovie());
    EXPECT_FALSE(player.isPlaying());
  }
}

}  // namespace
}  // namespace quillon
