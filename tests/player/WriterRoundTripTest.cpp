// The player reads movies with tag codes and field layouts of its own, written from the file
// format rather than shared with the writer, so that one side's wrong constant cannot hide the
// other's. Here the writer's own tags are fed to the player's parser, which must read back every
// value they were given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "audio/DefineSoundTag.h"
#include "audio/SoundTags.h"
#include "player/SwfParser.h"
#include "swf/BitmapTag.h"
#include "swf/ControlTags.h"
#include "swf/FillStyles.h"
#include "swf/FontTag.h"
#include "swf/ShapeRecords.h"
#include "swf/ShapeTag.h"
#include "swf/SwfBuffer.h"
#include "swf/SwfFile.h"
#include "swf/TextTag.h"
#include "swf/VideoTags.h"

namespace quillon {
namespace {

/// A whole file: the header for `frames` frames of width × height twips at 12 frames a second,
/// the tags, and the end tag.
std::vector<uint8_t> movieOf(const std::vector<const SwfTag*>& tags, uint16_t frames, int width, int height,
                             uint8_t version) {
  // The header states the length of the whole file, so the tags are written first and their size
  // is known before the header is made. Tags are borrowed pointers, written in list order.
  SwfBuffer body;
  for (const SwfTag* tag : tags) tag->write(body);
  // The end tag carries no data, hence the length of 0.
  body.writeTagHeader(TagCode::End, 0);
  const std::vector<uint8_t> bodyBytes = body.flatten();
  // The header's own length depends on the stage size, and it counts towards the file length it
  // declares, so it is worked out before the header is built.
  const size_t headerLength = swfHeaderLength(Twips(width), Twips(height));
  SwfBuffer header = swfHeader(static_cast<uint32_t>(headerLength + bodyBytes.size()), Twips(width),
                               Twips(height), Fixed8_8::fromWhole(12), frames, version);
  std::vector<uint8_t> file = header.flatten();
  file.insert(file.end(), bodyBytes.begin(), bodyBytes.end());
  return file;
}

// The test keeps the writer's tag objects alive and later compares the parsed movie with them and
// with the literals: first the header, then the two frames' operations, then the characters,
// looked up by the ids handed out here.
TEST(WriterRoundTrip, ThePlayerReadsBackEveryValueTheWriterWrote) {
  const SetBackgroundColorTag background(SwfColor(0x12, 0x34, 0x56));
  // The bitmap's bytes are kept, not decoded, by the parser: a stream of markers will do.
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'q', 'u', 0xFF, 0xD9};
  // One counter numbers the bitmap, shape, sound and video, so their ids differ and a lookup by
  // one id cannot land on another's character.
  CharacterIdCounter ids;
  const DefineBitsJPEG2Tag bitmap(ids.next(), jpeg);
  DefineShape3Tag shape(ids.next(), SwfRect(Twips(-20), Twips(-40), Twips(2000), Twips(1000)));
  // The scales are raw 16.16 values: 20 << 16 is 20.0 and 10 << 16 is 10.0. Unequal numbers in x
  // and y, here and in the translation, make a swapped pair show up. The returned index counts
  // from 1, as 0 in a shape record means no fill.
  const int fill = shape.addFillStyle(std::make_unique<BitmapFillStyle>(
      BitmapFillMode::Clipped, bitmap.characterId(),
      SwfMatrix{.scale = SwfMatrix::Scale{Fixed16_16::fromRaw(20 << 16), Fixed16_16::fromRaw(10 << 16)},
                .translateX = Twips(-20),
                .translateY = Twips(-40)}));
  const int line = shape.addLineStyle(Twips(20), SwfColor(0, 200, 0));
  // The style arrays stand before the shape records in the tag, so they are closed before the
  // first record is added.
  shape.finishStyles();
  // This moves the pen to the top left corner and selects the fill and line. The selection holds
  // until another style change, so the four edges after it share it.
  shape.addRecord(
      std::make_unique<StyleChangeRecord>(StyleChangeFields{.moveTo = SwfPoint{Twips(-20), Twips(-40)},
                                                            .fillStyle1 = static_cast<uint32_t>(fill),
                                                            .lineStyle = static_cast<uint32_t>(line)}));
  shape.addRecord(std::make_unique<StraightEdgeRecord>(Twips(2020), Twips(0)));
  shape.addRecord(std::make_unique<StraightEdgeRecord>(Twips(0), Twips(1040)));
  // The control point is relative to the pen and the end point relative to the control point: from
  // (2000, 1000) the control lands on (990, 1100) and the end on (-20, 1000).
  shape.addRecord(std::make_unique<CurvedEdgeRecord>(Twips(-1010), Twips(100), Twips(-1010), Twips(-100)));
  shape.addRecord(std::make_unique<StraightEdgeRecord>(Twips(0), Twips(-1040)));
  shape.addRecord(std::make_unique<EndShapeRecord>());
  // The matrix is given a translation but no scale, so the parser has to report a scale of 1 in
  // both directions rather than 0.
  const PlaceObject2Tag place(PlaceObject2Fields{
      .depth = Depth(3),
      .characterId = shape.characterId(),
      .matrix = std::make_unique<SwfMatrix>(SwfMatrix{.translateX = Twips(-60), .translateY = Twips(80)}),
      .ratio = 7,
      .clipDepth = Depth(9)});
  // These 1000 values make 500 stereo samples, as the sample count is per channel. The peak of
  // 8000 stays well inside 16 bits.
  std::vector<int16_t> pcm(1000);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(8000 * std::sin(i * 0.05)));
  const DefineSoundTag sound(
      ids.next(),
      {.rateCode = 2, .is16Bit = true, .isStereo = true, .sampleCount = 500, .samples = pcm.data()}, 3);
  // Only the no-multiple flag and the loop count are set. The check that the stop flag reads back
  // false catches a parser that mixes up the two sync bits.
  const StartSoundTag start(sound.characterId(),
                            SoundInfo({.syncFlags = SoundInfo::kSyncNoMultiple, .loopCount = uint16_t{4}}));
  const std::unique_ptr<SoundStreamHeadTag> streamHead = SoundStreamHeadTag::forStream(1, false, 918);
  // The block is compared as raw bytes, never decoded, so only its leading bits need a meaning:
  // they give the code size that the parser reports for the stream.
  const std::vector<uint8_t> block = {0x40, 0x12, 0x34, 0x56, 0x78};
  const SoundStreamBlockTag streamBlock(block);
  // Two frames are declared but a single one follows, numbered 1, so the declared count and the
  // count found can be told apart.
  const DefineVideoStreamTag video(ids.next(), 2, 320, 240, false);
  const std::vector<uint8_t> coded = {1, 2, 3, 4, 5, 6};
  const VideoFrameTag videoFrame(video.characterId(), 1, coded);
  const ShowFrameTag show;
  const RemoveObjectTag remove(shape.characterId(), Depth(3));

  // The same show tag appears twice, ending two frames, which must agree with the frame count of 2
  // passed beside the list. The removal stands between them and so belongs to the second frame.
  // The file bytes are a temporary that is gone after this statement, so the movie must not refer
  // to them.
  const std::unique_ptr<SwfMovie> movie =
      parseSwf(movieOf({&background, &bitmap, &shape, &place, &sound, &start, streamHead.get(), &streamBlock,
                        &video, &videoFrame, &show, &remove, &show},
                       2, 2000, 1000, kVideoSwfVersion));
  ASSERT_TRUE(movie) << "the parser refused the writer's file";
  EXPECT_EQ(movie->version, kVideoSwfVersion);
  EXPECT_EQ(movie->frameRect.xMax, 2000);
  EXPECT_EQ(movie->frameRect.yMax, 1000);
  EXPECT_EQ(movie->frameRate, 12);
  ASSERT_EQ(movie->frames.size(), 2u);

  const SwfFrameScript& first = movie->frames[0];
  // Of the eleven tags before the first show tag, only the background, placement and sound start
  // become operations, in file order. Definitions, stream data and video frames are found
  // elsewhere in the movie.
  ASSERT_EQ(first.ops.size(), 3u);
  // The lookup gives null when the operation is of another kind, so it is asserted before any
  // field is read.
  const auto* backgroundOp = std::get_if<SwfBackgroundOp>(&first.ops[0]);
  ASSERT_TRUE(backgroundOp);
  EXPECT_EQ(backgroundOp->color, (SwfRgba{0x12, 0x34, 0x56, 255}));
  const auto* placeOp = std::get_if<SwfPlaceOp>(&first.ops[1]);
  ASSERT_TRUE(placeOp);
  EXPECT_EQ(placeOp->depth, 3);
  // The tag names a character and no move, so this is a new placement, not a change to what
  // already stands at depth 3.
  EXPECT_FALSE(placeOp->move);
  EXPECT_EQ(placeOp->characterId, shape.characterId().value());
  ASSERT_TRUE(placeOp->matrix);
  EXPECT_EQ(placeOp->matrix->a, 1);
  EXPECT_EQ(placeOp->matrix->d, 1);
  EXPECT_EQ(placeOp->matrix->tx, -60);
  EXPECT_EQ(placeOp->matrix->ty, 80);
  EXPECT_EQ(placeOp->ratio, uint16_t{7});
  EXPECT_EQ(placeOp->clipDepth, uint16_t{9});
  const auto* startOp = std::get_if<SwfStartSoundOp>(&first.ops[2]);
  ASSERT_TRUE(startOp);
  EXPECT_EQ(startOp->soundId, sound.characterId().value());
  EXPECT_TRUE(startOp->syncNoMultiple);
  EXPECT_FALSE(startOp->syncStop);
  EXPECT_EQ(startOp->loopCount, 4);
  EXPECT_EQ(first.streamBlock, block);
  // The writer's layout: an empty tables segment (FF D9 FF D8) before the stream, one more
  // end-of-image after it.
  EXPECT_EQ(first.pictureBytes, jpeg.size() + 6);
  ASSERT_EQ(movie->frames[1].ops.size(), 1u);
  const auto* removeOp = std::get_if<SwfRemoveOp>(&movie->frames[1].ops[0]);
  ASSERT_TRUE(removeOp);
  EXPECT_EQ(removeOp->depth, 3);

  const SwfBitmap* bitmapBack = movie->find<SwfBitmap>(bitmap.characterId().value());
  ASSERT_TRUE(bitmapBack);
  std::vector<uint8_t> joined = jpeg;
  // The ten bytes of the stream already end in FF D9, and the writer's closing marker follows, so
  // twelve bytes are expected with the end marker twice.
  joined.insert(joined.end(), {0xFF, 0xD9});
  EXPECT_EQ(bitmapBack->jpeg, joined) << "the stream, its tables segment taken out";

  const SwfShape* shapeBack = movie->find<SwfShape>(shape.characterId().value());
  ASSERT_TRUE(shapeBack);
  EXPECT_EQ(shapeBack->bounds.xMin, -20);
  EXPECT_EQ(shapeBack->bounds.yMin, -40);
  EXPECT_EQ(shapeBack->bounds.xMax, 2000);
  EXPECT_EQ(shapeBack->bounds.yMax, 1000);
  // The index counts from 1 and the vector from 0, so a size of at least `fill` is what makes
  // `fill - 1` a valid position.
  ASSERT_GE(shapeBack->fills.size(), static_cast<size_t>(fill));
  const SwfFillStyle& fillBack = shapeBack->fills[static_cast<size_t>(fill - 1)];
  EXPECT_EQ(fillBack.kind, SwfFillStyle::Kind::Bitmap);
  EXPECT_EQ(fillBack.bitmapId, bitmap.characterId().value());
  EXPECT_FALSE(fillBack.tiled);
  EXPECT_EQ(fillBack.matrix.a, 20);
  EXPECT_EQ(fillBack.matrix.d, 10);
  EXPECT_EQ(fillBack.matrix.tx, -20);
  EXPECT_EQ(fillBack.matrix.ty, -40);
  ASSERT_GE(shapeBack->lines.size(), static_cast<size_t>(line));
  EXPECT_EQ(shapeBack->lines[static_cast<size_t>(line - 1)].width, 20);
  // The colour was given without an alpha and must come back opaque, at 255.
  EXPECT_EQ(shapeBack->lines[static_cast<size_t>(line - 1)].color, (SwfRgba{0, 200, 0, 255}));
  // Four edge records give four edges; the style change and the end record add none.
  ASSERT_EQ(shapeBack->edges.size(), 4u);
  // The parser turns the writer's relative steps into absolute points, so each row starts where
  // the one before ended and the last returns to (-20, -40). The zero control points of straight
  // edges are placeholders and are not compared.
  const struct {
    int32_t x0, y0, cx, cy, x1, y1;
    bool curved;
  } edges[] = {{-20, -40, 0, 0, 2000, -40, false},
               {2000, -40, 0, 0, 2000, 1000, false},
               {2000, 1000, 990, 1100, -20, 1000, true},
               {-20, 1000, 0, 0, -20, -40, false}};
  for (size_t i = 0; i < std::size(edges); ++i) {
    SCOPED_TRACE(testing::Message() << "edge " << i);
    const SwfEdge& e = shapeBack->edges[i];
    EXPECT_EQ(e.curved, edges[i].curved);
    EXPECT_EQ((std::vector<int32_t>{e.x0, e.y0, e.x1, e.y1}),
              (std::vector<int32_t>{edges[i].x0, edges[i].y0, edges[i].x1, edges[i].y1}));
    if (e.curved) {
      EXPECT_EQ(e.cx, edges[i].cx);
      EXPECT_EQ(e.cy, edges[i].cy);
    }
    // The outline runs right, down, left and up with y growing downwards, so the inside lies on
    // the right of the edges, the side of fill 1. Fill 0, on the left, stays empty.
    EXPECT_EQ(e.fill1, static_cast<uint32_t>(fill));
    EXPECT_EQ(e.fill0, 0u);
    EXPECT_EQ(e.line, static_cast<uint32_t>(line));
  }

  const SwfSound* soundBack = movie->find<SwfSound>(sound.characterId().value());
  ASSERT_TRUE(soundBack);
  EXPECT_EQ(soundBack->format, 1);
  EXPECT_EQ(soundBack->rateCode, 2);
  EXPECT_TRUE(soundBack->is16Bit);
  EXPECT_TRUE(soundBack->stereo);
  // The count is 500 samples per channel, not the 1000 values passed in.
  EXPECT_EQ(soundBack->sampleCount, 500u);
  EXPECT_EQ(soundBack->adpcmBits, 3);
  // With both ends given, the comparison also fails when the lengths differ.
  EXPECT_TRUE(std::equal(soundBack->data.begin(), soundBack->data.end(), sound.encodedData().begin(),
                         sound.encodedData().end()));
  EXPECT_EQ(movie->startedSounds, std::vector<uint16_t>{sound.characterId().value()});

  ASSERT_TRUE(movie->soundStream);
  EXPECT_EQ(movie->soundStream->format, 1);
  EXPECT_EQ(movie->soundStream->rateCode, 1);
  EXPECT_TRUE(movie->soundStream->is16Bit);
  EXPECT_FALSE(movie->soundStream->stereo);
  EXPECT_EQ(movie->soundStream->adpcmBits, 3) << "the first block's code size, 01 + 2";

  ASSERT_EQ(movie->videoStreams.count(video.characterId().value()), 1u);
  const SwfVideoStream& videoBack = movie->videoStreams.at(video.characterId().value());
  EXPECT_EQ(videoBack.declaredFrames, 2);
  EXPECT_EQ(videoBack.width, 320);
  EXPECT_EQ(videoBack.height, 240);
  EXPECT_EQ(videoBack.codec, 2);
  EXPECT_EQ(videoBack.framesFound, 1u);
  // Frames are keyed by their number in the tag, here 1, not by their position among those found.
  EXPECT_EQ(videoBack.frames.at(1), coded);
}

// The banner's tags: a font of glyph outlines and a text of styled glyph runs.
TEST(WriterRoundTrip, FontsAndTextsReadBackAsWritten) {
  CharacterIdCounter ids;
  DefineFontTag font(ids.next());
  // Builds a closed outline starting at (10, -20). A glyph has no style arrays of its own; fill 1
  // stands for its ink. With `curve`, the last edge goes 80 twips back to the left through a
  // control point 30 below the pen.
  const auto glyph = [](std::initializer_list<std::pair<int, int>> steps, bool curve) {
    auto shape = std::make_unique<GlyphShape>();
    shape->addRecord(std::make_unique<StyleChangeRecord>(
        StyleChangeFields{.moveTo = SwfPoint{Twips(10), Twips(-20)}, .fillStyle1 = 1}));
    for (const auto& [dx, dy] : steps)
      shape->addRecord(std::make_unique<StraightEdgeRecord>(Twips(dx), Twips(dy)));
    if (curve)
      shape->addRecord(std::make_unique<CurvedEdgeRecord>(Twips(-40), Twips(30), Twips(-40), Twips(-30)));
    shape->addRecord(std::make_unique<EndShapeRecord>());
    return shape;
  };
  // Glyphs are numbered in the order they are added, and the text below refers to them as 0 and 1.
  font.addGlyph(glyph({{500, 0}, {0, -700}, {-500, 0}, {0, 700}}, false));
  font.addGlyph(glyph({{80, 0}}, true));
  DefineText2Tag text(ids.next(), SwfRect(Twips(0), Twips(0), Twips(2000), Twips(400)),
                      SwfMatrix{.translateX = Twips(40), .translateY = Twips(300)});
  // The first style record sets everything a run needs, as there is no earlier run to inherit
  // from. The alpha of 200 shows that the text colour keeps its transparency.
  text.addRecord(
      std::make_unique<TextStyleRecord>(TextStyleFields{.font = TextFont{font.characterId(), Twips(240)},
                                                        .colour = SwfColor(0, 255, 0, 200),
                                                        .xOffset = Twips(20),
                                                        .yOffset = Twips(200)}));
  auto first = std::make_unique<GlyphRecord>();
  ASSERT_TRUE(first->addGlyph(0, Twips(120)));
  // A negative advance moves the pen back and reads back correctly only if the parser extends the
  // sign.
  ASSERT_TRUE(first->addGlyph(1, Twips(-30)));
  text.addRecord(std::move(first));
  // Only the colour is set here; font, height and offsets are left out, so the parser has to carry
  // them over.
  text.addRecord(std::make_unique<TextStyleRecord>(TextStyleFields{.colour = SwfColor(255, 0, 0, 255)}));
  auto second = std::make_unique<GlyphRecord>();
  ASSERT_TRUE(second->addGlyph(1, Twips(50)));
  text.addRecord(std::move(second));
  const ShowFrameTag show;

  const std::unique_ptr<SwfMovie> movie = parseSwf(movieOf({&font, &text, &show}, 1, 2000, 400, kSwfVersion));
  ASSERT_TRUE(movie) << "the parser refused the writer's file";
  const SwfFont* fontBack = movie->find<SwfFont>(font.characterId().value());
  ASSERT_TRUE(fontBack);
  ASSERT_EQ(fontBack->glyphs.size(), 2u);
  const std::vector<SwfEdge>& square = fontBack->glyphs[0].edges;
  ASSERT_EQ(square.size(), 4u);
  EXPECT_EQ((std::vector<int32_t>{square[0].x0, square[0].y0, square[0].x1, square[0].y1}),
            (std::vector<int32_t>{10, -20, 510, -20}));
  // The third edge ends at (10, -720): from (10, -20) the steps go 500 right, 700 up and 500 left,
  // up being negative.
  EXPECT_EQ((std::vector<int32_t>{square[2].x1, square[2].y1}), (std::vector<int32_t>{10, -720}));
  EXPECT_EQ(square[0].fill1, 1u);
  const std::vector<SwfEdge>& hook = fontBack->glyphs[1].edges;
  ASSERT_EQ(hook.size(), 2u);
  EXPECT_TRUE(hook[1].curved);
  // The straight step takes the pen from (10, -20) to (90, -20); the control point is then (50,
  // 10) and the end (10, -20), the starting point.
  EXPECT_EQ((std::vector<int32_t>{hook[1].cx, hook[1].cy, hook[1].x1, hook[1].y1}),
            (std::vector<int32_t>{50, 10, 10, -20}));

  const SwfText* textBack = movie->find<SwfText>(text.characterId().value());
  ASSERT_TRUE(textBack);
  EXPECT_EQ(textBack->bounds.xMax, 2000);
  EXPECT_EQ(textBack->bounds.yMax, 400);
  EXPECT_EQ(textBack->matrix.tx, 40);
  EXPECT_EQ(textBack->matrix.ty, 300);
  ASSERT_EQ(textBack->runs.size(), 2u);
  const SwfTextRun& run = textBack->runs[0];
  EXPECT_EQ(run.fontId, font.characterId().value());
  EXPECT_EQ(run.height, 240);
  EXPECT_EQ(run.color, (SwfRgba{0, 255, 0, 200}));
  EXPECT_EQ(run.x, 20);
  EXPECT_EQ(run.y, 200);
  ASSERT_EQ(run.glyphs.size(), 2u);
  EXPECT_EQ(run.glyphs[0].index, 0u);
  EXPECT_EQ(run.glyphs[0].advance, 120);
  EXPECT_EQ(run.glyphs[1].index, 1u);
  EXPECT_EQ(run.glyphs[1].advance, -30);
  // The second run keeps the font and its height, takes the new colour, and starts where the pen
  // stopped.
  const SwfTextRun& next = textBack->runs[1];
  EXPECT_EQ(next.fontId, font.characterId().value());
  EXPECT_EQ(next.height, 240);
  EXPECT_EQ(next.color, (SwfRgba{255, 0, 0, 255}));
  // The pen begins at the first run's offset of 20 and moves by both advances, 120 and -30, so the
  // second run starts at 110.
  EXPECT_EQ(next.x, 20 + 120 - 30);
  ASSERT_EQ(next.glyphs.size(), 1u);
  EXPECT_EQ(next.glyphs[0].advance, 50);
}

}  // namespace
}  // namespace quillon
