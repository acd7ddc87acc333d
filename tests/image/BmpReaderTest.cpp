#include <gtest/gtest.h>

#include <string>

#include "PictureCompare.h"
#include "image/ImageFile.h"

namespace quillon {
namespace {

struct BmpCase {
  const char* name;  // fixture and its expected picture, without extension
  int bitsPerPixel;
  const char* compressionName;
};

// One fixture per stored form; each decodes to the picture its generator packed.
constexpr BmpCase kCases[] = {
    {"bits1", 1, "None"},
    {"bits4", 4, "None"},
    {"bits8_short_table", 8, "None"},
    {"core8", 8, "None"},
    {"bits16", 16, "None"},
    {"bitfields565", 16, "Unknown"},
    {"bits24", 24, "None"},
    {"bits24_topdown", 24, "None"},
    {"bits32", 32, "None"},
    {"v5_bitfields32", 32, "Unknown"},
    {"rle8", 8, "Run Length"},
    {"rle4", 4, "Run Length"},
};

TEST(BmpReader, DecodesEveryStoredFormToTheBuiltForm) {
  for (const BmpCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ImageFile image(test::fixturePath("bmp", std::string(c.name) + ".bmp"));
    ASSERT_TRUE(image.load(false));
    EXPECT_TRUE(test::dibMatches(image.getDib(),
                                 test::readPnm(test::fixturePath("bmp", std::string(c.name) + ".ppm"))));
    EXPECT_EQ(image.bitsPerPixel(), c.bitsPerPixel);
    EXPECT_EQ(image.compressionName(), c.compressionName);
    EXPECT_FALSE(image.hasTransparency());
  }
}

TEST(BmpReader, OneBitRowsArePaddedToTheOutputStride) {
  ImageFile image(test::fixturePath("bmp", "bits1.bmp"));
  ASSERT_TRUE(image.load(false));
  // 10 pixels: source rows of 4 bytes, output rows of 30 bytes padded to 32.
  EXPECT_EQ(image.getDib()->header().biSizeImage, 64u);
  EXPECT_EQ(image.getDib()->size(), 40u + 64u);
}

TEST(BmpReader, WantAlphaStillGivesTwentyFourBits) {
  ImageFile image(test::fixturePath("bmp", "bits32.bmp"));
  ASSERT_TRUE(image.load(true));
  EXPECT_TRUE(test::dibMatches(image.getDib(), test::readPnm(test::fixturePath("bmp", "bits32.ppm"))));
}

}  // namespace
}  // namespace quillon
