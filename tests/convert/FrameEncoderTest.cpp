#include "convert/FrameEncoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/FittedHuffman.h"
#include "convert/YccRows.h"
// After <cstdio>: jpeglib.h needs FILE declared.
#include <jpeglib.h>
#include "support/JpegDecode.h"
#include "support/JpegEncode.h"

namespace quillon {
namespace {

/// A packed DIB from its parts: the table as RGBQUADs (blue, green, red, 0) and the pixel rows as
/// stored, bottom row first, each already padded to its stride.
std::unique_ptr<PackedDib> makeDib(int width, int height, int bitCount, const std::vector<uint32_t>& tableRgb,
                                   const std::vector<uint8_t>& rows, uint32_t compression = 0) {
  auto dib = PackedDib::allocate(BitmapInfoHeader::kSize + 4 * tableRgb.size() + rows.size());
  BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = static_cast<uint16_t>(bitCount);
  h.biCompression = compression;
  dib->setHeader(h);
  uint8_t* p = dib->data() + BitmapInfoHeader::kSize;
  for (uint32_t rgb : tableRgb) {
    *p++ = static_cast<uint8_t>(rgb);
    *p++ = static_cast<uint8_t>(rgb >> 8);
    *p++ = static_cast<uint8_t>(rgb >> 16);
    *p++ = 0;
  }
  if (!rows.empty()) std::memcpy(p, rows.data(), rows.size());
  return dib;
}

/// Success, or the encoder's reason as the failure's message.
testing::AssertionResult succeeded(const Status& status) {
  if (status) return testing::AssertionSuccess();
  return testing::AssertionFailure() << status.reason();
}

/// Runs dibToRgbRows and answers the top row's first pixels as 0xRRGGBB values.
std::vector<uint32_t> topRow(const PackedDib& dib, int count) {
  BitmapInfoHeader h = dib.header();
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h.biHeight),
                                         std::vector<uint8_t>(3 * h.biWidth));
  std::vector<uint8_t*> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  EXPECT_TRUE(succeeded(dibToRgbRows(&dib, 3 * h.biWidth, pointers.data())));
  std::vector<uint32_t> out;
  for (int x = 0; x < count; ++x)
    out.push_back(uint32_t{rows[0][3 * x]} << 16 | uint32_t{rows[0][3 * x + 1]} << 8 | rows[0][3 * x + 2]);
  return out;
}

// Table entries (blue, green, red) as 0xRRGGBB: entry i = 0x010203 * i so every index is visible.
std::vector<uint32_t> ramp(int n) {
  std::vector<uint32_t> t;
  for (int i = 0; i < n; ++i) t.push_back(0x010203u * static_cast<uint32_t>(i));
  return t;
}

TEST(DibToRgbRows, ReadsEveryDepthFromTheTopRow) {
  struct Case {
    const char* name;
    int width, height, bitCount;
    std::vector<uint32_t> table;
    std::vector<uint8_t> rows;  // bottom-up
    std::vector<uint32_t> expectedTop;
  };
  const std::vector<Case> cases = {
      // 10 pixels: 2 data bytes, 4-byte stride; the second byte's two highest bits are pixels 8, 9.
      {"1 bit, 10 wide",
       10,
       1,
       1,
       {0x000000, 0xFFFFFF},
       {0xA0, 0x80, 0, 0},
       {0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0xFFFFFF, 0}},
      {"4 bit nibbles, high first", 2, 1, 4, ramp(16), {0x12, 0, 0, 0}, {0x010203, 0x020406}},
      {"8 bit indexes", 3, 1, 8, ramp(256), {5, 0, 3, 0}, {0x050A0F, 0, 0x030609}},
      {"16 bit 5-5-5", 3, 1, 16, {}, {0xFF, 0x7F, 0x21, 0x04, 0x00, 0x80, 0, 0}, {0xFFFFFF, 0x101010, 0}},
      // 3 pixels: 9 bytes and 3 bytes of padding per row.
      {"24 bit skips padding",
       3,
       1,
       24,
       {},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE},
       {0x030201, 0x060504, 0x090807}},
      {"32 bit ignores the fourth byte", 2, 1, 32, {}, {1, 2, 3, 0xAA, 4, 5, 6, 0x55}, {0x030201, 0x060504}},
      // The top output row comes from the last stored row.
      {"rows bottom-up", 1, 2, 24, {}, {1, 1, 1, 0, 9, 8, 7, 0}, {0x070809}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dib = makeDib(c.width, c.height, c.bitCount, c.table, c.rows);
    EXPECT_EQ(topRow(*dib, static_cast<int>(c.expectedTop.size())), c.expectedTop);
  }
}

TEST(Expand555, WidensEachFieldByTheFixedTable) {
  EXPECT_EQ(expand555(0x7FFF), 0xFFFFFFu);
  EXPECT_EQ(expand555(0x0421), 0x101010u);
  EXPECT_EQ(expand555(0x0000), 0u);
  EXPECT_EQ(expand555(0x8000), 0u);                        // the top bit carries nothing
  EXPECT_EQ(expand555(2 << 10 | 30 << 5 | 3), 0x18F820u);  // 8·v + 8 between the ends
}

TEST(FrameEncoder, RefusesWhatItCannotEncodeWithTheRightText) {
  struct Case {
    const char* name;
    const PackedDib* dib;
    int quality;
    const char* error;
  };
  auto twoBit = makeDib(2, 2, 2, {}, std::vector<uint8_t>(8, 0));
  auto runLength = makeDib(2, 2, 8, ramp(256), std::vector<uint8_t>(8, 0), 1);
  auto shortRows = makeDib(2, 4, 24, {}, std::vector<uint8_t>(16, 0));  // claims 4 rows, holds 2
  auto empty = makeDib(0, 2, 24, {}, {});
  const Case cases[] = {
      {"no picture", nullptr, 50, "Invalid input data"},
      {"2 bits per pixel", twoBit.get(), 50, "Invalid bitmap bit count"},
      {"run-length rows", runLength.get(), 50, "Invalid input data"},
      {"rows beyond the block", shortRows.get(), 50, "Invalid input data"},
      {"zero width", empty.get(), 50, "Invalid input data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> jpeg{1, 2, 3};
    EXPECT_EQ(encodeJpegMemory(c.dib, c.quality, jpeg).reason(), c.error);
    EXPECT_TRUE(jpeg.empty());
  }
}

/// A 24-bit DIB of a smooth colour field, and the same pixels as 32 bits.
struct Gradient {
  int width = 37, height = 23;  // odd sizes exercise padding and partial JPEG blocks
  std::unique_ptr<PackedDib> dib24, dib32;
  test::RgbImage expected;
  Gradient() {
    size_t stride24 = PackedDib::rowStride(width, 24);
    std::vector<uint8_t> rows24(stride24 * height), rows32(4u * width * height);
    expected.width = width;
    expected.height = height;
    expected.rgb.resize(3u * width * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t r = static_cast<uint8_t>(x * 6), g = static_cast<uint8_t>(y * 10),
                b = static_cast<uint8_t>(128 + x - y);
        int stored = height - 1 - y;
        uint8_t* p24 = rows24.data() + stride24 * stored + 3 * x;
        uint8_t* p32 = rows32.data() + (static_cast<size_t>(stored) * width + x) * 4;
        p24[0] = p32[0] = b;
        p24[1] = p32[1] = g;
        p24[2] = p32[2] = r;
        p32[3] = 0x5A;
        uint8_t* e = expected.rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
        e[0] = r;
        e[1] = g;
        e[2] = b;
      }
    dib24 = makeDib(width, height, 24, {}, rows24);
    dib32 = makeDib(width, height, 32, {}, rows32);
  }
};

TEST(FrameEncoder, EncodesABaselineJpegThatDecodesToThePicture) {
  Gradient g;
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(succeeded(encodeJpegMemory(g.dib24.get(), 95, jpeg)));
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  // Baseline: a SOF0 marker, and no progressive SOF2.
  bool sof0 = false, sof2 = false;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
    sof0 |= jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0;
    sof2 |= jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2;
  }
  EXPECT_TRUE(sof0);
  EXPECT_FALSE(sof2);
  test::RgbImage decoded = test::decodeJpeg(jpeg);
  ASSERT_EQ(decoded.width, g.width);
  ASSERT_EQ(decoded.height, g.height);
  EXPECT_GT(test::psnr(decoded, g.expected), 30.0);
}

TEST(FrameEncoder, ReadingBlueGreenRedInPlaceGivesTheSameStreamAsConverting) {
  Gradient g;
  std::vector<uint8_t> fromBgr, fromConverted;
  ASSERT_TRUE(succeeded(encodeJpegMemory(g.dib24.get(), 50, fromBgr)));
  ASSERT_TRUE(succeeded(encodeJpegMemory(g.dib32.get(), 50, fromConverted)));
  EXPECT_EQ(fromBgr, fromConverted);
}

// Finished planes from the second thread must give libjpeg's own stream to the bit, for every
// edge case of its padding: widths and heights off the 8- and 16-pixel grid, one pixel, the
// depths that go through the row conversion, and samples at both ends of the range.
TEST(FrameEncoder, PlanesMadeBesideTheLibraryGiveItsOwnStream) {
  if (!yccRowsAvailable()) GTEST_SKIP() << "the row kernel does not run on this processor";
  struct Case {
    int width, height, bitCount, quality;
  };
  const Case cases[] = {{1, 1, 24, 50},    {2, 2, 24, 50},   {3, 5, 24, 75},   {15, 17, 24, 50},
                        {16, 16, 24, 100}, {17, 9, 24, 25},  {31, 33, 24, 50}, {33, 1, 24, 50},
                        {1, 40, 24, 50},   {37, 23, 32, 50}, {40, 30, 8, 90},  {641, 479, 24, 50},
                        {64, 48, 16, 50},  {48, 35, 4, 60}};
  uint32_t noise = 7;
  auto next = [&] {
    noise = noise * 1103515245u + 12345u;
    return static_cast<uint8_t>(noise >> 24);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.bitCount) +
                 " bits, quality " + std::to_string(c.quality));
    const size_t stride = PackedDib::rowStride(c.width, c.bitCount);
    std::vector<uint8_t> rows(stride * c.height);
    for (int y = 0; y < c.height; ++y)
      for (size_t x = 0; x < stride; ++x) {
        // Gradients, noise, and runs of black and white, where the rounding of the conversion
        // is most exposed.
        const uint8_t v = (x / 7 + y) % 5 == 0 ? ((x + y) % 2 ? 255 : 0)
                          : (x + y) % 3 == 0   ? next()
                                               : static_cast<uint8_t>(x * 5 + y * 3);
        rows[stride * y + x] = v;
      }
    std::vector<uint32_t> table;
    if (c.bitCount <= 8)
      for (int i = 0; i < (1 << c.bitCount); ++i)
        table.push_back(uint32_t{next()} << 16 | next() << 8 | next());
    auto dib = makeDib(c.width, c.height, c.bitCount, table, rows);
    std::vector<uint8_t> own, fromPlanes;
    ASSERT_TRUE(succeeded(encodeJpegMemoryUsing(JpegFeed::kScanlines, dib.get(), c.quality, own)));
    ASSERT_TRUE(succeeded(encodeJpegMemoryUsing(JpegFeed::kPlanes, dib.get(), c.quality, fromPlanes)));
    EXPECT_EQ(own, fromPlanes);
  }
}

/// Flat saturated areas split by hard edges, as titles and cartoons have: where colour
/// subsampling loses most. Rows bottom-up in a 24-bit DIB.
std::unique_ptr<PackedDib> cartoon(int width, int height, test::RgbImage& expected) {
  const size_t stride = PackedDib::rowStride(width, 24);
  std::vector<uint8_t> rows(stride * height);
  expected = {width, height, std::vector<uint8_t>(3u * width * height)};
  const uint8_t palette[4][3] = {{230, 20, 30}, {20, 40, 220}, {250, 230, 20}, {20, 200, 60}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // One-pixel stripes and diagonal edges: no block of 2 × 2 pixels shares one colour.
      const uint8_t* c = palette[((x + y / 3) % 2) * 2 + ((x / 5 + y) % 2)];
      uint8_t* px = rows.data() + stride * (height - 1 - y) + 3 * x;
      px[0] = c[2];
      px[1] = c[1];
      px[2] = c[0];
      std::memcpy(expected.rgb.data() + 3 * (static_cast<size_t>(y) * width + x), c, 3);
    }
  return makeDib(width, height, 24, {}, rows);
}

/// The library's own answer for fitted tables: the DIB's rows handed to it as red, green, blue,
/// with its own statistics pass.
std::vector<uint8_t> libraryFitted(const PackedDib& dib, int quality, ChromaSampling chroma) {
  const BitmapInfoHeader h = dib.header();
  const size_t rowBytes = 3u * static_cast<size_t>(h.biWidth);
  std::vector<uint8_t> rgb(rowBytes * static_cast<size_t>(h.biHeight));
  std::vector<uint8_t*> pointers;
  for (int y = 0; y < h.biHeight; ++y) pointers.push_back(rgb.data() + rowBytes * static_cast<size_t>(y));
  EXPECT_TRUE(succeeded(dibToRgbRows(&dib, 3 * h.biWidth, pointers.data())));
  return test::encodeJpegOptimised(h.biWidth, h.biHeight, rgb.data(), quality,
                                   chroma == ChromaSampling::k444);
}

/// A 24-bit DIB whose pixel (x, y), counted from the top, is `rgb(x, y)` as 0xRRGGBB.
std::unique_ptr<PackedDib> paint(int width, int height, const std::function<uint32_t(int x, int y)>& rgb) {
  const size_t stride = PackedDib::rowStride(width, 24);
  std::vector<uint8_t> rows(stride * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = rgb(x, y);
      uint8_t* px = rows.data() + stride * (height - 1 - y) + 3 * x;
      px[0] = static_cast<uint8_t>(c);
      px[1] = static_cast<uint8_t>(c >> 8);
      px[2] = static_cast<uint8_t>(c >> 16);
    }
  return makeDib(width, height, 24, {}, rows);
}

uint32_t nextNoise(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

/// Grey noise, whose many symbols leave the rare ones long codes, with one pair of blocks that
/// needs the rarest: a black block, then one white in its left five columns and black in the rest.
/// At quality 100 the second's DC difference takes 11 bits and its first two AC values 10 and 9,
/// behind codes of 7, 14 and 15 bits: 66 bits for its first three symbols, more than a 64-bit word.
std::unique_ptr<PackedDib> longestCodes() {
  uint32_t state = 5;
  return paint(192, 64, [&](int x, int y) {
    const uint32_t grey = nextNoise(state) & 0xFF;
    if (y >= 8 || x < 16 || x >= 32) return grey * 0x010101u;
    return x >= 24 && x < 29 ? 0xFFFFFFu : 0u;
  });
}

// Fitted tables only re-code the same coefficients: both sampling modes, every row path (in place,
// converted from a palette, the plane thread), sizes off the block grid, every quality and the
// pictures that need the longest codes must give the library's own stream, which decodes without
// a warning to the very pixels the default tables give, in a smaller baseline stream.
TEST(FrameEncoder, OptimisedTablesDecodeToTheSamePixelsInASmallerBaselineStream) {
  Gradient g;
  test::RgbImage unused;
  auto stripes = cartoon(61, 45, unused);
  std::vector<uint8_t> paletteRows(PackedDib::rowStride(40, 8) * 30);
  for (size_t i = 0; i < paletteRows.size(); ++i) paletteRows[i] = static_cast<uint8_t>(i * 7 % 251);
  auto palette = makeDib(40, 30, 8, ramp(256), paletteRows);
  std::vector<uint8_t> largeRows(PackedDib::rowStride(641, 24) * 479);
  uint32_t noise = 3;
  for (uint8_t& b : largeRows) {
    noise = noise * 1103515245u + 12345u;
    b = static_cast<uint8_t>((noise >> 28) + (&b - largeRows.data()) / 97);
  }
  auto large = makeDib(641, 479, 24, {}, largeRows);
  // White lines, a saturated red and a blue box on black, their edges off the block grid.
  auto edges = paint(61, 45, [](int x, int y) -> uint32_t {
    if (x % 13 == 5 || (y % 11 == 3 && x > 20) || (x + y) % 17 == 0) return 0xFFFFFF;
    if (x >= 3 && x < 19 && y >= 7 && y < 30) return 0xFF0000;
    if (x >= 30 && y >= 25) return 0x0000FF;
    return 0;
  });
  uint32_t colourNoise = 9;
  auto noisy = paint(45, 37, [&](int, int) { return nextNoise(colourNoise); });
  auto crafted = longestCodes();
  std::vector<int> everyQuality;
  for (int q = 25; q <= 100; ++q) everyQuality.push_back(q);
  struct Case {
    const char* name;
    const PackedDib* dib;
    std::vector<int> qualities;
  };
  const Case cases[] = {
      {"gradient", g.dib24.get(), {50}},           {"32-bit gradient", g.dib32.get(), {90}},
      {"stripes", stripes.get(), everyQuality},    {"palette", palette.get(), {75}},
      {"large", large.get(), {50, 100}},           {"edges on black", edges.get(), everyQuality},
      {"colour noise", noisy.get(), everyQuality}, {"longest codes", crafted.get(), everyQuality}};
  for (const Case& c : cases)
    for (int quality : c.qualities)
      for (ChromaSampling chroma : {ChromaSampling::k420, ChromaSampling::k444}) {
        SCOPED_TRACE(testing::Message() << c.name << " at quality " << quality
                                        << (chroma == ChromaSampling::k444 ? " 4:4:4" : " 4:2:0"));
        std::vector<uint8_t> plain, fitted;
        ASSERT_TRUE(succeeded(encodeJpegMemory(c.dib, JpegOptions(quality, false, chroma), plain)));
        ASSERT_TRUE(succeeded(encodeJpegMemory(c.dib, JpegOptions(quality, true, chroma), fitted)));
        EXPECT_LT(fitted.size(), plain.size());
        // Our count of the symbols stands in for the library's: its tables, its stream.
        EXPECT_TRUE(fitted == libraryFitted(*c.dib, quality, chroma)) << "not the library's own tables";
        EXPECT_EQ(test::jpegFrameHeader(fitted).marker, 0xC0) << "baseline";
        long warnings = -1;
        const test::RgbImage a = test::decodeJpeg(plain), b = test::decodeJpeg(fitted, &warnings);
        ASSERT_GT(a.width, 0);
        EXPECT_EQ(warnings, 0) << "the decoder found damaged data";
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_TRUE(a.rgb == b.rgb) << "the decoded pixels differ";
        if (yccRowsAvailable()) {
          std::vector<uint8_t> fromPlanes;
          ASSERT_TRUE(succeeded(encodeJpegMemoryUsing(JpegFeed::kPlanes, c.dib,
                                                      JpegOptions(quality, true, chroma), fromPlanes)));
          EXPECT_EQ(fromPlanes, fitted);
        }
      }
}

// In a picture of a block or two every symbol's count shapes the tables, so a count off by one
// (a missed end of block after a value in the last place but one, a long zero run cut wrong)
// shows as another stream. Noise at high quality leaves values in every position.
TEST(FrameEncoder, FittedTablesCountEverySymbolOfTinyPictures) {
  uint32_t noise = 11;
  for (int picture = 0; picture < 40; ++picture) {
    const int width = picture % 2 ? 16 : 8, height = 8;
    const int quality = picture % 4 < 2 ? 100 : 85;
    const bool sparse = picture % 5 == 0;  // mostly flat: long runs of zeros between values
    const size_t stride = PackedDib::rowStride(width, 24);
    std::vector<uint8_t> rows(stride * height);
    for (uint8_t& b : rows) {
      noise = noise * 1103515245u + 12345u;
      b = sparse ? static_cast<uint8_t>(128 + ((noise >> 24) % 97 == 0 ? 90 : 0))
                 : static_cast<uint8_t>(noise >> 24);
    }
    auto dib = makeDib(width, height, 24, {}, rows);
    for (ChromaSampling chroma : {ChromaSampling::k420, ChromaSampling::k444}) {
      SCOPED_TRACE(testing::Message()
                   << "picture " << picture << (chroma == ChromaSampling::k444 ? " 4:4:4" : ""));
      std::vector<uint8_t> fitted;
      ASSERT_TRUE(succeeded(encodeJpegMemory(dib.get(), JpegOptions(quality, true, chroma), fitted)));
      EXPECT_TRUE(fitted == libraryFitted(*dib, quality, chroma)) << "not the library's own tables";
    }
  }
}

// Random pictures of random sizes at random qualities: each must give the library's own fitted
// stream and decode without a warning. The kinds mix what the coder meets: noise (every symbol),
// flat areas with hard edges (long runs, values of 10 bits), smooth ramps (short blocks), and
// noise with a black and a white block in it (the rarest symbols, behind the longest codes).
TEST(FrameEncoder, FittedTablesAreTheLibrarysOwnForRandomPictures) {
  uint32_t state = 2027;
  const auto below = [&](uint32_t n) { return nextNoise(state) % n; };
  const int fixedSizes[][2] = {{1, 1}, {17, 13}, {2, 2}, {8, 8}, {16, 16}, {9, 31}};
  for (int picture = 0; picture < 150; ++picture) {
    int width = 1 + static_cast<int>(below(256)), height = 1 + static_cast<int>(below(128));
    if (picture < static_cast<int>(std::size(fixedSizes))) {
      width = fixedSizes[picture][0];
      height = fixedSizes[picture][1];
    }
    const int quality = 25 + static_cast<int>(below(76));
    const ChromaSampling chroma = below(2) ? ChromaSampling::k444 : ChromaSampling::k420;
    const uint32_t kind = below(4), step = 1 + below(12), salt = nextNoise(state);
    const uint32_t colours[2] = {nextNoise(state), below(2) ? 0xFFFFFFu : 0u};
    auto dib = paint(width, height, [&](int x, int y) -> uint32_t {
      const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
      switch (kind) {
        case 0:
          return nextNoise(state);
        case 1:
          return colours[(ux / step + uy * 3 / step) % 2];
        case 2:
          return (ux * 7 + uy) * 0x010203u + (below(16) == 0 ? nextNoise(state) : 0);
        default: {
          // A black block, then one white up to a column of its own, somewhere in the noise.
          const int pairX = static_cast<int>(salt % static_cast<uint32_t>(std::max(width / 8 - 1, 1))) * 8;
          const int pairY =
              static_cast<int>((salt >> 8) % static_cast<uint32_t>(std::max(height / 8, 1))) * 8;
          if (y >= pairY && y < pairY + 8 && x >= pairX && x < pairX + 16)
            return x >= pairX + 8 && ux % 8 < 3 + (salt >> 16) % 5 ? 0xFFFFFFu : 0u;
          return (nextNoise(state) & 0xFF) * 0x010101u;
        }
      }
    });
    SCOPED_TRACE(testing::Message() << "picture " << picture << ": " << width << "x" << height << " kind "
                                    << kind << " at quality " << quality
                                    << (chroma == ChromaSampling::k444 ? " 4:4:4" : " 4:2:0"));
    std::vector<uint8_t> fitted;
    ASSERT_TRUE(succeeded(encodeJpegMemory(dib.get(), JpegOptions(quality, true, chroma), fitted)));
    EXPECT_TRUE(fitted == libraryFitted(*dib, quality, chroma)) << "not the library's own tables";
    long warnings = -1;
    EXPECT_EQ(test::decodeJpeg(fitted, &warnings).width, width);
    EXPECT_EQ(warnings, 0) << "the decoder found damaged data";
  }
}

// A build against another libjpeg-turbo leaves the fitting to the library's own pass: with our
// coder off, an optimised stream must still have fitted tables, and the very bytes ours gives.
TEST(FrameEncoder, WithoutTheFittedCoderTheLibraryFitsTheSameStream) {
  struct CoderOff {
    CoderOff() { setFittedCoderForTesting(false); }
    ~CoderOff() { setFittedCoderForTesting(true); }
  };
  uint32_t state = 7;
  const struct {
    int width, height, quality;
    ChromaSampling chroma;
  } rows[] = {{1, 1, 75, ChromaSampling::k420},
              {17, 13, 100, ChromaSampling::k444},
              {854, 480, 85, ChromaSampling::k420}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " at quality " << row.quality);
    auto dib = paint(row.width, row.height, [&](int x, int y) {
      return (x / 9 + y / 7) % 3 == 0 ? nextNoise(state) : static_cast<uint32_t>(x * 0x010203 + y * 0x030100);
    });
    const JpegOptions options(row.quality, true, row.chroma);
    std::vector<uint8_t> ours, library;
    ASSERT_TRUE(succeeded(encodeJpegMemory(dib.get(), options, ours)));
    {
      const CoderOff off;
      EXPECT_FALSE(fittedCoderInUse());
      ASSERT_TRUE(succeeded(encodeJpegMemory(dib.get(), options, library)));
    }
    EXPECT_TRUE(library == libraryFitted(*dib, row.quality, row.chroma)) << "not the library's own stream";
    EXPECT_TRUE(ours == library) << "the fitted coder's stream differs from the library's";
  }
}

TEST(FrameEncoder, FullResolutionColourKeepsSaturatedEdges) {
  test::RgbImage expected;
  auto dib = cartoon(61, 45, expected);
  std::vector<uint8_t> halved, full;
  ASSERT_TRUE(succeeded(encodeJpegMemory(dib.get(), JpegOptions(75, false, ChromaSampling::k420), halved)));
  ASSERT_TRUE(succeeded(encodeJpegMemory(dib.get(), JpegOptions(75, false, ChromaSampling::k444), full)));
  const test::JpegFrameHeader h420 = test::jpegFrameHeader(halved), h444 = test::jpegFrameHeader(full);
  EXPECT_EQ(h420.marker, 0xC0);
  EXPECT_EQ(h444.marker, 0xC0);
  EXPECT_EQ(h420.sampling, (std::vector<uint8_t>{0x22, 0x11, 0x11}));
  EXPECT_EQ(h444.sampling, (std::vector<uint8_t>{0x11, 0x11, 0x11}));
  const double psnr420 = test::psnr(test::decodeJpeg(halved), expected);
  const double psnr444 = test::psnr(test::decodeJpeg(full), expected);
  EXPECT_GT(psnr444, psnr420 + 3.0) << psnr420 << " dB against " << psnr444 << " dB";

  // A video frame is encoded with the same options as its DIB would be.
  VideoFrame frame;
  frame.width = 61;
  frame.height = 45;
  frame.bitsPerPixel = 24;
  frame.stride = static_cast<int>(PackedDib::rowStride(61, 24));
  frame.byteSize = frame.stride * frame.height;
  frame.pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(frame.byteSize));
  std::memcpy(frame.pixels.get(), dib->builtBits(), static_cast<size_t>(frame.byteSize));
  std::vector<uint8_t> fromFrame;
  ASSERT_TRUE(succeeded(encodeJpegFrame(frame, JpegOptions(75, true, ChromaSampling::k444), fromFrame)));
  std::vector<uint8_t> fromDib;
  ASSERT_TRUE(succeeded(encodeJpegMemory(dib.get(), JpegOptions(75, true, ChromaSampling::k444), fromDib)));
  EXPECT_EQ(fromFrame, fromDib);
}

TEST(FrameEncoder, AFrameIsEncodedWhereItLiesAsItsDibWouldBe) {
  Gradient g;
  const BitmapInfoHeader h = g.dib24->header();
  VideoFrame frame;
  frame.width = h.biWidth;
  frame.height = h.biHeight;
  frame.bitsPerPixel = 24;
  frame.stride = static_cast<int>(PackedDib::rowStride(frame.width, 24));
  frame.byteSize = frame.stride * frame.height;
  frame.pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(frame.byteSize));
  std::memcpy(frame.pixels.get(), g.dib24->builtBits(), static_cast<size_t>(frame.byteSize));
  std::vector<uint8_t> fromFrame, fromDib;
  ASSERT_TRUE(succeeded(encodeJpegFrame(frame, 70, fromFrame)));
  ASSERT_TRUE(succeeded(encodeJpegMemory(g.dib24.get(), 70, fromDib)));
  EXPECT_EQ(fromFrame, fromDib);

  frame.byteSize -= 1;  // rows beyond the buffer
  EXPECT_EQ(encodeJpegFrame(frame, 70, fromFrame).reason(), "Invalid input data");
  EXPECT_FALSE(encodeJpegFrame(VideoFrame{}, 70, fromFrame)) << "a frame without pixels";
}

TEST(FrameEncoder, QualityRunsFromZeroToHundred) {
  Gradient g;
  struct Row {
    int quality;
    bool accepted;
  };
  const Row rows[] = {{-1, false}, {0, true}, {100, true}, {101, false}};
  std::vector<size_t> sizes;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.quality);
    std::vector<uint8_t> jpeg{1, 2, 3};
    const Status encoded = encodeJpegMemory(g.dib24.get(), r.quality, jpeg);
    EXPECT_EQ(encoded.ok(), r.accepted) << encoded.reason();
    if (r.accepted) {
      sizes.push_back(jpeg.size());
    } else {
      EXPECT_EQ(encoded.reason(), "Invalid input data");
      EXPECT_TRUE(jpeg.empty());
    }
  }
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_LT(sizes[0], sizes[1]) << "quality 0 codes coarser than quality 100";
}

TEST(FrameEncoder, FileFormWritesTheStreamOrNothing) {
  Gradient g;
  auto dir = std::filesystem::temp_directory_path() / ("quillon-encoder-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "frame.jpg").string();
  ASSERT_TRUE(succeeded(encodeJpegFile(g.dib24.get(), 50, path)));
  std::vector<uint8_t> inMemory;
  ASSERT_TRUE(succeeded(encodeJpegMemory(g.dib24.get(), 50, inMemory)));
  EXPECT_EQ(std::filesystem::file_size(path), inMemory.size());

  std::string missing = (dir / "no-such-dir" / "frame.jpg").string();
  EXPECT_EQ(encodeJpegFile(g.dib24.get(), 50, missing).reason(), "Cannot open " + missing);
  EXPECT_EQ(encodeJpegFile(g.dib24.get(), 50, "").reason(), "Invalid input data");

  // A picture the encoder refuses leaves no half-written file.
  auto twoBit = makeDib(2, 2, 2, {}, std::vector<uint8_t>(8, 0));
  std::string refused = (dir / "refused.jpg").string();
  EXPECT_EQ(encodeJpegFile(twoBit.get(), 50, refused).reason(), "Invalid bitmap bit count");
  EXPECT_FALSE(std::filesystem::exists(refused));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "only frame.jpg is left";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillon
