#include <gtest/gtest.h>

#include <string>

#include "PictureCompare.h"
#include "image/ImageFile.h"

namespace quillon {
namespace {

TEST(PngReader, DecodesEveryColourTypeAndDepth) {
  struct Case {
    const char* png;
    const char* expected;
    int bitsPerPixel;  // reported: the channels after expansion
    int tolerance;
  };
  const Case kCases[] = {
      {"rgb8.png", "rgb8.ppm", 24, 0},
      {"rgb16.png", "rgb16.ppm", 24, 0},  // high bytes kept
      {"gray1.png", "gray1.ppm", 24, 0},
      {"gray2.png", "gray2.ppm", 24, 0},
      {"gray4.png", "gray4.ppm", 24, 0},
      {"gray8.png", "gray8.ppm", 24, 0},
      {"gray16.png", "gray16.ppm", 24, 0},
      {"palette2.png", "palette2.ppm", 24, 0},
      {"rgb8_9x9_interlaced.png", "rgb8_9x9.ppm", 24, 0},  // the same as its plain twin
      {"rgb8_9x9.png", "rgb8_9x9.ppm", 24, 0},
      {"gray8_gama.png", "gray8_gama.ppm", 24, 1},  // file gamma 1.0 shown at 2.2
      // Alpha dropped: composited over bKGD, or black without one.
      {"rgba8.png", "rgba8.ppm", 32, 0},
      {"rgba8_bkgd.png", "rgba8_bkgd.ppm", 32, 0},
      {"rgba8_9x9_interlaced.png", "rgba8_9x9_interlaced.ppm", 32, 0},
      {"graya8.png", "graya8.ppm", 32, 0},
      {"gray8_trns.png", "gray8_trns.ppm", 32, 0},
      {"palette8_trns.png", "palette8_trns.ppm", 32, 0},
      {"palette8_trns_bkgd.png", "palette8_trns_bkgd.ppm", 32, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.png);
    ImageFile image(test::fixturePath("png", c.png));
    ASSERT_TRUE(image.load(false));
    EXPECT_TRUE(
        test::dibMatches(image.getDib(), test::readPnm(test::fixturePath("png", c.expected)), c.tolerance));
    EXPECT_EQ(image.bitsPerPixel(), c.bitsPerPixel);
    EXPECT_EQ(image.compressionName(), "PNG");
  }
}

TEST(PngReader, WantAlphaKeepsTheAlphaChannel) {
  ImageFile image(test::fixturePath("png", "rgba8.png"));
  ASSERT_TRUE(image.load(true));
  ASSERT_EQ(image.getDib()->header().biBitCount, 32);
  const uint8_t kAlpha[3][4] = {{255, 0, 128, 64}, {1, 254, 128, 0}, {255, 255, 0, 200}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(test::dibPixel(*image.getDib(), x, y)[3], kAlpha[y][x]);
  // Colours are the file's own, not composited: (255, 0, 128) at the top right, as B, G, R.
  const uint8_t* p = test::dibPixel(*image.getDib(), 3, 0);
  EXPECT_EQ(p[0], 128);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 255);
}

}  // namespace
}  // namespace quillon
