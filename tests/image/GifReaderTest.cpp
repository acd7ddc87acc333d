#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// Red then blue, 2 × 1: a two-entry global table and the codes clear, 0, 1, end in 3 bits.
const std::vector<uint8_t> kRedBlue = {
    'G',  'I', 'F',  '8',  '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF,  // screen, table
    0x2C, 0,   0,    0,    0,   2,   0, 1, 0, 0,                                      // image descriptor
    2,    2,   0x44, 0x0A, 0,   0x3B};  // code size, one sub-block, end, trailer

TEST(GifReader, ReadsBytesHeldInMemory) {
  struct Row {
    const char* name;
    size_t length;  // of kRedBlue
    bool read;
  } rows[] = {
      {"whole file", kRedBlue.size(), true},
      {"cut inside the colour table", 16, false},
      {"cut inside the image descriptor", 25, false},
      {"cut before the image data", 29, true},  // the descriptor stands; the rows stay black
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ImageFile image("memory.gif");
    const bool read = image.loadBytes(std::span<const uint8_t>(kRedBlue.data(), row.length), false);
    ASSERT_EQ(read, row.read);
    if (!read) continue;
    const uint8_t* left = test::dibPixel(*image.getDib(), 0, 0);
    const uint8_t* right = test::dibPixel(*image.getDib(), 1, 0);
    const bool painted = row.length == kRedBlue.size();
    EXPECT_EQ(std::vector<uint8_t>(left, left + 3),
              (std::vector<uint8_t>{0, 0, painted ? uint8_t{0xFF} : uint8_t{0}}));
    EXPECT_EQ(std::vector<uint8_t>(right, right + 3),
              (std::vector<uint8_t>{painted ? uint8_t{0xFF} : uint8_t{0}, 0, 0}));
  }
}

}  // namespace
}  // namespace quillon
