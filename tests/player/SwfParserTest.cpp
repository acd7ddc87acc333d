#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SwfTestWriter.h"
#include "player/SwfBitReader.h"
#include "player/SwfParser.h"
#include "player/SwfTimeline.h"

namespace quillon {
namespace {

using test::BitWriter;
using test::SwfTestWriter;

struct BitCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::vector<std::pair<bool, unsigned>> reads;  // (signed, width)
  std::vector<int64_t> expected;
};

TEST(SwfBitReaderTest, BitFieldTable) {
  const BitCase cases[] = {
      {"unsigned across a byte boundary",
       {0b1011'0011, 0b1000'0000},
       {{false, 3}, {false, 6}},
       {0b101, 0b100111}},
      {"signed negative and positive", {0b1110'0111}, {{true, 3}, {true, 5}}, {-1, 7}},
      {"thirty-two bits", {0xFF, 0xFF, 0xFF, 0xFE}, {{false, 32}}, {0xFFFFFFFEll}},
      {"signed thirty-two", {0x80, 0, 0, 0}, {{true, 32}}, {INT32_MIN}},
      {"zero width", {0xAA}, {{false, 0}, {true, 0}, {false, 8}}, {0, 0, 0xAA}},
  };
  for (const BitCase& c : cases) {
    SCOPED_TRACE(c.name);
    SwfBitReader r(c.bytes);
    for (size_t i = 0; i < c.reads.size(); ++i) {
      int64_t v =
          c.reads[i].first ? r.sbits(c.reads[i].second) : static_cast<int64_t>(r.ubits(c.reads[i].second));
      EXPECT_EQ(v, c.expected[i]) << "read " << i;
    }
    EXPECT_TRUE(r.ok());
  }
}

TEST(SwfBitReaderTest, OverrunAnswersZeroAndStaysFailed) {
  const uint8_t bytes[] = {0xFF, 0x01};
  SwfBitReader r(bytes);
  r.ubits(4);
  r.u16();  // byte reads align first: only one byte is left
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.u8(), 0);
  EXPECT_TRUE(r.bytes(0).empty());
  EXPECT_FALSE(r.ok());
}

/// Two frames: a red square placed with a matrix, then removed and a green one placed.
std::vector<uint8_t> twoFrameMovie() {
  SwfTestWriter w(100, 50, 10);
  w.background(0, 0, 255);
  w.solidRectangle(1, 400, 400, 0xFF0000FF);
  w.solidRectangle(2, 400, 400, 0x00FF00FF, 40, 0x000000FF);
  w.place(1, 1, 2.0, 200, 100);
  w.tag(777, std::vector<uint8_t>(70, 0xEE));  // unknown, with a long header: skipped
  w.showFrame();
  w.removeDepth(1);
  w.place(2, 2);
  w.showFrame();
  w.end();
  return w.bytes();
}

TEST(SwfParserTest, ReadsHeaderDefinitionsAndFrames) {
  auto movie = parseSwf(twoFrameMovie());
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->version, 4);
  EXPECT_EQ(movie->frameRect.xMax, 2000);
  EXPECT_EQ(movie->frameRect.yMax, 1000);
  EXPECT_DOUBLE_EQ(movie->frameRate, 10.0);
  ASSERT_EQ(movie->frames.size(), 2u);
  const SwfShape* red = movie->find<SwfShape>(1);
  ASSERT_NE(red, nullptr);
  ASSERT_EQ(red->fills.size(), 1u);
  EXPECT_EQ(red->fills[0].color, (SwfRgba{255, 0, 0, 255}));
  ASSERT_EQ(red->edges.size(), 4u);
  EXPECT_EQ(red->edges[1].x0, 400);
  EXPECT_EQ(red->edges[1].y1, 400);
  EXPECT_EQ(red->edges[3].fill1, 1u);
  const SwfShape* green = movie->find<SwfShape>(2);
  ASSERT_NE(green, nullptr);
  ASSERT_EQ(green->lines.size(), 1u);
  EXPECT_EQ(green->lines[0].width, 40);
  EXPECT_EQ(green->edges[0].line, 1u);
}

TEST(SwfTimelineTest, StepsThroughFramesAndLoopsFromTheStart) {
  auto movie = parseSwf(twoFrameMovie());
  ASSERT_NE(movie, nullptr);
  SwfTimeline timeline(*movie);
  timeline.gotoFrame(0);
  EXPECT_EQ(timeline.background(), (SwfRgba{0, 0, 255, 255}));
  ASSERT_EQ(timeline.objects().size(), 1u);
  const SwfDisplayObject& placed = timeline.objects().at(1);
  EXPECT_EQ(placed.characterId, 1);
  EXPECT_DOUBLE_EQ(placed.matrix.a, 2.0);
  EXPECT_DOUBLE_EQ(placed.matrix.tx, 200.0);

  timeline.advance();
  EXPECT_EQ(timeline.currentFrame(), 1);
  ASSERT_EQ(timeline.objects().size(), 1u);
  EXPECT_EQ(timeline.objects().begin()->first, 2);

  timeline.advance();  // past the end: the movie starts over
  EXPECT_EQ(timeline.currentFrame(), 0);
  ASSERT_EQ(timeline.objects().size(), 1u);
  EXPECT_EQ(timeline.objects().begin()->first, 1);
}

/// Four frames at 8 fps (half a second); frame 0 starts sound 1, of `samples` at 11025 Hz.
std::vector<uint8_t> loopingSoundMovie(uint32_t samples, uint8_t syncFlags) {
  SwfTestWriter w(10, 10, 8);
  BitWriter sound;
  sound.u16(1);
  sound.u8(0x16);  // ADPCM, 11 kHz, 16-bit, mono
  sound.u32(samples);
  sound.raw({0x00, 0x00, 0x00, 0x00});
  w.tag(14, sound);
  w.tag(15, std::vector<uint8_t>{1, 0, syncFlags});
  for (int i = 0; i < 4; ++i) w.showFrame();
  return w.bytes();
}

// The clock of the movie, not the audio device, says whether a sound still plays: a sound as long
// as the movie (5512.5 samples, floored) has ended when the loop comes round and starts on every
// pass; one sample more and SyncNoMultiple skips every other pass.
TEST(SwfTimelineTest, ASoundAsLongAsTheMovieStartsOnEveryPass) {
  struct Row {
    const char* name;
    uint32_t samples;
    uint8_t syncFlags;
    std::vector<int> passesStarting;
  } rows[] = {
      {"exactly the movie's length", 5512, 0x10, {0, 1, 2, 3, 4}},
      {"one sample longer", 5513, 0x10, {0, 2, 4}},
      {"almost three passes long", 16000, 0x10, {0, 3}},
      {"longer, but multiple starts allowed", 16000, 0x00, {0, 1, 2, 3, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto movie = parseSwf(loopingSoundMovie(row.samples, row.syncFlags));
    ASSERT_NE(movie, nullptr);
    SwfTimeline timeline(*movie);
    std::vector<int> starting;
    for (int pass = 0; pass < 5; ++pass)
      for (int frame = 0; frame < 4; ++frame) {
        auto sounds = pass == 0 && frame == 0 ? timeline.gotoFrame(0) : timeline.advance();
        ASSERT_EQ(timeline.currentFrame(), frame);
        if (!sounds.empty()) {
          EXPECT_EQ(frame, 0);
          starting.push_back(pass);
        }
      }
    EXPECT_EQ(starting, row.passesStarting);
  }
}

// A stream starts with the first frame that carries a block, plays on while the frames follow
// each other and starts again after a loop or a jump.
TEST(SwfTimelineTest, StreamSoundStartsWhereThePlayingDoesNotFollowOn) {
  SwfTestWriter w(10, 10, 8);
  w.tag(18, std::vector<uint8_t>{0x06, 0x16, 0x72, 0x05});  // 11 kHz mono ADPCM, 1394 a block
  w.tag(19, std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00});
  w.showFrame();
  w.tag(19, std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00});
  w.showFrame();
  w.showFrame();  // the sound has ended
  auto movie = parseSwf(w.bytes());
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->soundStream);
  EXPECT_EQ(movie->soundStream->rateCode, 1);
  EXPECT_EQ(movie->soundStream->format, 1);
  SwfTimeline timeline(*movie);
  struct Step {
    int frame;
    bool starts;
  } steps[] = {{0, true}, {1, false}, {2, false}, {0, true}, {1, false}, {1, true}, {0, true}};
  for (const Step& step : steps) {
    timeline.gotoFrame(step.frame);
    EXPECT_EQ(timeline.streamStarts(), step.starts) << "frame " << step.frame;
  }
}

TEST(SwfParserTest, EveryTruncationFailsCleanlyOrEndsOnATagBoundary) {
  const std::vector<uint8_t> whole = twoFrameMovie();
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    auto movie = parseSwf(cut);
    // A cut that happens to fall between two tags is a shorter, valid movie; any other is damaged.
    if (movie) {
      EXPECT_LE(movie->frames.size(), 2u) << "cut at " << n;
    }
  }
  EXPECT_EQ(parseSwf(std::vector<uint8_t>(whole.begin(), whole.end() - 10)), nullptr);
}

TEST(SwfParserTest, DamagedFilesAnswerNull) {
  const std::vector<uint8_t> good = twoFrameMovie();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  auto withByte = [&](size_t at, uint8_t v) {
    auto b = good;
    b[at] = v;
    return b;
  };
  auto shapeWithRecordsPastItsTag = [] {
    SwfTestWriter w(10, 10, 1);
    BitWriter b;
    b.u16(1);
    b.rect(0, 20, 0, 20);
    b.u8(0);
    b.u8(0);
    b.bits(0, 8);     // no style bits
    b.bits(0b11, 2);  // a straight edge that the tag ends in the middle of
    w.tag(32, b);
    w.showFrame();
    return w.bytes();
  };
  auto unknownFillType = [] {
    SwfTestWriter w(10, 10, 1);
    BitWriter b;
    b.u16(1);
    b.rect(0, 20, 0, 20);
    b.u8(1);
    b.u8(0x99);
    w.tag(32, b);
    return w.bytes();
  };
  const Case cases[] = {
      {"empty", {}},
      {"compressed signature", withByte(0, 'C')},
      {"header cut in its rectangle", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"tag longer than the file",
       [&] {
         SwfTestWriter w(10, 10, 1);
         w.tag(9, std::vector<uint8_t>{1, 2, 3});
         auto b = w.bytes();
         b[b.size() - 5] = 0x4F;  // short length 15, with 3 bytes there
         return b;
       }()},
      {"shape records past the tag", shapeWithRecordsPastItsTag()},
      {"unknown fill type", unknownFillType()},
      {"video stream cut before its codec",
       [] {
         SwfTestWriter w(10, 10, 1);
         w.tag(60, std::vector<uint8_t>{1, 0, 3, 0, 2, 0, 2, 0, 0});
         return w.bytes();
       }()},
      {"video frame without its number",
       [] {
         SwfTestWriter w(10, 10, 1);
         w.tag(61, std::vector<uint8_t>{1, 0, 3});
         return w.bytes();
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseSwf(c.bytes), nullptr);
  }
}

// A video stream keeps the frames its VideoFrame tags bring by number, and each placement's
// ratio names the one shown; frames of a stream not defined, or past its frame count, are
// dropped as players drop them.
TEST(SwfParserTest, VideoStreamFramesAndTheRatioThatShowsThem) {
  SwfTestWriter w(10, 10, 1);
  w.tag(60, std::vector<uint8_t>{1, 0, 3, 0, 35, 0, 27, 0, 0, 2});  // id 1, 3 frames, 35 x 27
  w.tag(61, std::vector<uint8_t>{1, 0, 0, 0, 0xAA});
  w.tag(26, std::vector<uint8_t>{0x12, 1, 0, 1, 0, 0, 0});  // place id 1 at depth 1, ratio 0
  w.showFrame();
  w.tag(61, std::vector<uint8_t>{1, 0, 1, 0, 0xBB, 0xCC});
  w.tag(61, std::vector<uint8_t>{9, 0, 1, 0, 0xDD});  // no stream 9
  w.tag(61, std::vector<uint8_t>{1, 0, 3, 0, 0xEE});  // past the stream's 3 frames
  w.tag(26, std::vector<uint8_t>{0x11, 1, 0, 1, 0});  // move depth 1 on to ratio 1
  w.showFrame();
  w.showFrame();
  auto movie = parseSwf(w.bytes());
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->videoStreams.count(1), 1u);
  const SwfVideoStream* video = &movie->videoStreams.at(1);
  EXPECT_EQ(video->declaredFrames, 3);
  EXPECT_EQ(video->width, 35);
  EXPECT_EQ(video->height, 27);
  EXPECT_EQ(video->codec, 2);
  ASSERT_EQ(video->frames.size(), 2u);
  EXPECT_EQ(video->frames.at(0), std::vector<uint8_t>{0xAA});
  EXPECT_EQ(video->frames.at(1), (std::vector<uint8_t>{0xBB, 0xCC}));
  SwfTimeline timeline(*movie);
  for (int frame : {0, 1, 2, 0}) {
    timeline.gotoFrame(frame);
    ASSERT_EQ(timeline.objects().size(), 1u);
    EXPECT_EQ(timeline.objects().at(1).ratio, frame == 0 ? 0 : 1) << "frame " << frame;
  }
}

TEST(SwfParserTest, JpegStreamsAreJoinedWithoutTheirEoiSoiPairs) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* name;
    Bytes tables, image, expected;
  };
  const Case cases[] = {
      {"erroneous header and trailing EOI",
       {},
       {0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8, 0x11, 0xFF, 0xD9, 0xFF, 0xD9},
       {0xFF, 0xD8, 0x11, 0xFF, 0xD9, 0xFF, 0xD9}},
      {"tables stream joined to the picture",
       {0xFF, 0xD8, 0xDB, 0xFF, 0xD9},
       {0xFF, 0xD8, 0xC0, 0xFF, 0xD9},
       {0xFF, 0xD8, 0xDB, 0xC0, 0xFF, 0xD9}},
      {"plain stream untouched",
       {},
       {0xFF, 0xD8, 0xFF, 0x00, 0xD9, 0xFF, 0xD9},
       {0xFF, 0xD8, 0xFF, 0x00, 0xD9, 0xFF, 0xD9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(joinJpegStreams(c.tables, c.image), c.expected);
  }
}

TEST(SwfParserTest, ReadsFontTextAndSoundTags) {
  SwfTestWriter w(100, 100, 12);
  // DefineFont: two glyphs, the second an empty outline.
  BitWriter glyphs;
  glyphs.bits(1, 4);
  glyphs.bits(0, 4);
  glyphs.bits(0b000011, 6);  // style change: fill 0, move
  glyphs.bits(11, 5);
  glyphs.sbits(0, 11);
  glyphs.sbits(200, 11);
  glyphs.bits(1, 1);     // fill style 0 = 1
  glyphs.bits(0b11, 2);  // straight
  glyphs.bits(11 - 2, 4);
  glyphs.bits(1, 1);
  glyphs.sbits(500, 11);
  glyphs.sbits(500, 11);
  glyphs.bits(0, 6);
  glyphs.align();
  size_t firstGlyph = glyphs.bytes().size();
  glyphs.u8(0x10);
  glyphs.u8(0x00);  // empty glyph: bit widths, end record
  BitWriter font;
  font.u16(5);
  font.u16(4);
  font.u16(static_cast<uint16_t>(4 + firstGlyph));
  font.raw(glyphs.bytes());
  w.tag(10, font);
  // DefineText2: style (font 5, colour, x 100, height 2048), two glyphs.
  BitWriter text;
  text.u16(6);
  text.rect(0, 1000, 0, 1000);
  text.u8(0);   // empty matrix
  text.u8(2);   // glyph bits
  text.u8(12);  // advance bits
  text.bits(0b1000'1101, 8);
  text.u16(5);
  SwfTestWriter::color(text, 0x112233FF);
  text.u16(100);
  text.u16(2048);
  text.bits(0, 1);
  text.bits(2, 7);
  text.bits(0, 2);
  text.sbits(600, 12);
  text.bits(1, 2);
  text.sbits(-8, 12);
  text.align();
  text.u8(0);
  w.tag(33, text);
  // DefineSound (ADPCM, 22 kHz, 16-bit, stereo, 3 frames) and a StartSound with SyncNoMultiple.
  w.tag(14, std::vector<uint8_t>{7, 0, 0x1B, 3, 0, 0, 0, 0xAA, 0xBB});
  w.tag(15, std::vector<uint8_t>{7, 0, 0x14, 2, 0});
  w.showFrame();

  auto movie = parseSwf(w.bytes());
  ASSERT_NE(movie, nullptr);
  const SwfFont* f = movie->find<SwfFont>(5);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->glyphs.size(), 2u);
  ASSERT_EQ(f->glyphs[0].edges.size(), 1u);
  EXPECT_EQ(f->glyphs[0].edges[0].y0, 200);
  EXPECT_EQ(f->glyphs[0].edges[0].x1, 500);
  EXPECT_EQ(f->glyphs[0].edges[0].fill0, 1u);
  EXPECT_TRUE(f->glyphs[1].edges.empty());

  const SwfText* t = movie->find<SwfText>(6);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->runs.size(), 1u);
  EXPECT_EQ(t->runs[0].fontId, 5);
  EXPECT_EQ(t->runs[0].height, 2048);
  EXPECT_EQ(t->runs[0].x, 100);
  EXPECT_EQ(t->runs[0].color, (SwfRgba{0x11, 0x22, 0x33, 0xFF}));
  ASSERT_EQ(t->runs[0].glyphs.size(), 2u);
  EXPECT_EQ(t->runs[0].glyphs[1].index, 1u);
  EXPECT_EQ(t->runs[0].glyphs[1].advance, -8);

  const SwfSound* s = movie->find<SwfSound>(7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->format, 1);
  EXPECT_EQ(s->sampleRate(), 22050);
  EXPECT_TRUE(s->is16Bit);
  EXPECT_TRUE(s->stereo);
  EXPECT_EQ(s->sampleCount, 3u);
  EXPECT_EQ(s->data, (std::vector<uint8_t>{0xAA, 0xBB}));
  ASSERT_EQ(movie->frames[0].ops.size(), 1u);
  const auto* start = std::get_if<SwfStartSoundOp>(&movie->frames[0].ops[0]);
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(start->syncNoMultiple);
  EXPECT_EQ(start->loopCount, 2);
}

TEST(SwfParserTest, TextAdvancesPastTheIntRangeParse) {
  // Two 32-bit advances near the most negative value: a pen adding them up would overflow.
  SwfTestWriter w(100, 100, 12);
  BitWriter text;
  text.u16(6);
  text.rect(0, 1000, 0, 1000);
  text.u8(0);
  text.u8(1);
  text.u8(32);
  text.bits(0, 1);
  text.bits(2, 7);
  text.bits(0, 1);
  text.sbits(INT32_MIN + 1, 32);
  text.bits(0, 1);
  text.sbits(INT32_MIN + 1, 32);
  text.align();
  text.u8(0);
  w.tag(33, text);
  w.showFrame();
  auto movie = parseSwf(w.bytes());
  ASSERT_NE(movie, nullptr);
  const SwfText* t = movie->find<SwfText>(6);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->runs.size(), 1u);
  EXPECT_EQ(t->runs[0].glyphs.size(), 2u);
}

}  // namespace
}  // namespace quillon
