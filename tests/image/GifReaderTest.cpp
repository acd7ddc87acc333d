#include <gtest/gtest.h>

#include <string>

#include "PictureCompare.h"
#include "image/ImageFile.h"

namespace quillon {
namespace {

test::Pnm expected(const std::string& name) { return test::readPnm(test::fixturePath("gif", name + ".ppm")); }

TEST(GifReader, DecodesHandBuiltFilesToTheirPixels) {
  const char* const kCases[] = {
      "basic87a",     // version 87a, global table
      "local_table",  // the local table overrides the global one
      "interlaced_h1",    "interlaced_h2", "interlaced_h3", "interlaced_h4", "interlaced_h10",
      "animation",         // extensions, then only the first image, at its own size
      "beyond_screen",     // the image's rectangle is the picture, wherever it lies
      "noise_clear",       // table filled, cleared and refilled
      "noise_full_table",  // table full with no clear: codes stay 12 bits, no new entries
  };
  for (const char* name : kCases) {
    SCOPED_TRACE(name);
    ImageFile image(test::fixturePath("gif", std::string(name) + ".gif"));
    ASSERT_TRUE(image.load(false));
    EXPECT_TRUE(test::dibMatches(image.getDib(), expected(name)));
    EXPECT_EQ(image.bitsPerPixel(), 8);
    EXPECT_EQ(image.compressionName(), "LZW");
  }
}

TEST(GifReader, TransparentIndexBecomesAlphaOnlyWhenAskedFor) {
  const test::Pnm pixels = expected("transparent_lower");
  const std::string path = test::fixturePath("gif", "transparent_lower.gif");

  ImageFile withAlpha(path);
  ASSERT_TRUE(withAlpha.load(true));
  EXPECT_TRUE(withAlpha.hasTransparency());
  EXPECT_EQ(withAlpha.transparentColour(), 0xFF0000u);  // pure blue, 0x00BBGGRR
  ASSERT_TRUE(test::dibMatches(withAlpha.getDib(), pixels, 0, 32));
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) {
      const uint8_t* p = test::dibPixel(*withAlpha.getDib(), x, y);
      const bool transparent = p[0] == 255 && p[1] == 0 && p[2] == 0;
      EXPECT_EQ(p[3], transparent ? 0 : 255) << x << ", " << y;
    }

  // The still conversion asks for no alpha: the transparent pixels show their table colour.
  ImageFile withoutAlpha(path);
  ASSERT_TRUE(withoutAlpha.load(false));
  EXPECT_TRUE(withoutAlpha.hasTransparency());
  EXPECT_TRUE(test::dibMatches(withoutAlpha.getDib(), pixels));
}

TEST(GifReader, TransparentIndexBeyondTheTableIsIgnored) {
  ImageFile image(test::fixturePath("gif", "transparent_beyond_table.gif"));
  ASSERT_TRUE(image.load(true));
  EXPECT_FALSE(image.hasTransparency());
  EXPECT_TRUE(test::dibMatches(image.getDib(), expected("basic87a")));
}

TEST(GifReader, FileEndingInsideTheDataKeepsTheRowsBeforeTheCut) {
  ImageFile image(test::fixturePath("gif", "truncated_data.gif"));
  ASSERT_TRUE(image.load(false));
  const test::Pnm full = expected("truncated_data_full");
  ASSERT_EQ(image.getWidth(), full.width);
  ASSERT_EQ(image.getHeight(), full.height);
  for (int x = 0; x < full.width; ++x) {
    const uint8_t* top = test::dibPixel(*image.getDib(), x, 0);
    const uint8_t* want = &full.samples[3 * static_cast<size_t>(x)];
    EXPECT_EQ(top[0], want[2]);
    EXPECT_EQ(top[1], want[1]);
    EXPECT_EQ(top[2], want[0]);
    // Rows never reached are cleared, not left as whatever memory held.
    const uint8_t* bottom = test::dibPixel(*image.getDib(), x, full.height - 1);
    EXPECT_EQ(bottom[0] | bottom[1] | bottom[2], 0);
  }
}

}  // namespace
}  // namespace quillon
