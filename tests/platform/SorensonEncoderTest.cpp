#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SorensonEncoder.h"

namespace quillon::test {
namespace {

TEST(SorensonEncoder, QualityRunsTheQuantiserFromCoarsestToFinest) {
  const std::pair<unsigned, int> rows[] = {{0, 31},  {25, 31}, {26, 31}, {50, 21},
                                           {75, 11}, {99, 1},  {100, 1}, {200, 1}};
  for (const auto& [quality, quantiser] : rows) {
    SCOPED_TRACE(quality);
    EXPECT_EQ(SorensonEncoder::quantiserFor(quality), quantiser);
  }
}

// A repeated picture is a picture header and one "not coded" bit per macroblock; its size field
// takes 8 bits per side up to 255 and 16 beyond, and partial macroblocks count whole.
TEST(SorensonEncoder, RepeatIsAHeaderAndOneSkipBitPerMacroblock) {
  struct Row {
    int width, height;
    size_t bytes;
  };
  const Row rows[] = {
      {1, 1, (17 + 5 + 8 + 3 + 16 + 2 + 1 + 5 + 1 + 1 + 7) / 8},
      {255, 17, (17 + 5 + 8 + 3 + 16 + 2 + 1 + 5 + 1 + 16 * 2 + 7) / 8},
      {256, 16, (17 + 5 + 8 + 3 + 32 + 2 + 1 + 5 + 1 + 16 + 7) / 8},
      {855, 481, (17 + 5 + 8 + 3 + 32 + 2 + 1 + 5 + 1 + 54 * 31 + 7) / 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
    const std::vector<uint8_t> repeat = SorensonEncoder::repeat(r.width, r.height, 25, 50, 1);
    ASSERT_EQ(repeat.size(), r.bytes);
    // Start code, version 0, temporal reference 1 (the second picture at 25 a second, in 1/30 s).
    EXPECT_EQ(repeat[0], 0x00);
    EXPECT_EQ(repeat[1], 0x00);
    EXPECT_EQ(repeat[2], 0x80);
    EXPECT_EQ(repeat[3] >> 2, 0x01);
  }
}

// Each keyframe interval has an encoder of its own, so a coded picture carries the stream's
// numbering, not the encoder's: picture 40 of a stream at 8 a second is at 150/30 s.
TEST(SorensonEncoder, ACodedPictureCarriesItsNumberInTheStream) {
  auto converter = SorensonConverter::open(33, 17);
  auto encoder = SorensonEncoder::open(33, 17, 8, 50);
  ASSERT_TRUE(converter) << converter.reason();
  ASSERT_TRUE(encoder) << encoder.reason();
  const int stride = (33 * 3 + 3) / 4 * 4;
  const std::vector<uint8_t> pixels(static_cast<size_t>(stride) * 17, 0x80);
  auto picture = (*converter)->convert(pixels.data(), stride);
  ASSERT_TRUE(picture) << picture.reason();
  std::vector<uint8_t> coded;
  const Status encoded = (*encoder)->encode(**picture, 40, coded);
  ASSERT_TRUE(encoded) << encoded.reason();
  ASSERT_GE(coded.size(), 4u);
  EXPECT_EQ(((coded[2] & 0x03) << 6) | (coded[3] >> 2), 150);
  EXPECT_EQ(SorensonEncoder::repeat(33, 17, 8, 50, 40)[3] >> 2, 150 & 0x3F);
}

TEST(SorensonEncoder, RefusesSizesTheStreamCannotSay) {
  for (const auto& [w, h] : {std::pair{0, 1}, {1, 0}, {65536, 1}, {1, 65536}}) {
    const auto refused = SorensonEncoder::open(w, h, 25, 50);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.reason().find("size"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillon::test
