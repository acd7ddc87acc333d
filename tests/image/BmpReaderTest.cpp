#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PictureCompare.h"
#include "image/BmpReader.h"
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

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

/// An 8-bit bitmap of width × height whose palette entry i is (i, 255 − i, 7) and whose pixel at
/// column x of file row y is index (x + 3y) & 0xFF: a gap of `gap` bytes of 0xEE lies between
/// the colour table (4 entries) and the rows, and the file header states `pixelOffset`.
Bytes bitmapWithGap(int width, int height, size_t gap, uint32_t pixelOffset) {
  const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
  const size_t table = 4 * 4;
  Bytes b(54 + table + gap + stride * static_cast<size_t>(height), 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, pixelOffset);
  put32(b, 14, 40);
  put32(b, 18, static_cast<uint32_t>(width));
  put32(b, 22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = 8;
  put32(b, 46, 4);  // colours used
  for (size_t i = 0; i < 4; ++i) {
    b[54 + 4 * i] = 7;
    b[54 + 4 * i + 1] = static_cast<uint8_t>(255 - i);
    b[54 + 4 * i + 2] = static_cast<uint8_t>(i);
  }
  std::fill_n(b.begin() + static_cast<ptrdiff_t>(54 + table), gap, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b[54 + table + gap + static_cast<size_t>(y) * stride + static_cast<size_t>(x)] =
          static_cast<uint8_t>((x + 3 * y) & 3);
  return b;
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string scratchPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quillon-bmp-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

TEST(BmpReader, RowsStartWhereTheFileHeaderSaysWhenThatLiesAfterTheTable) {
  constexpr int kWidth = 5, kHeight = 3;
  constexpr size_t kGap = 6;
  const uint32_t tableEnd = 54 + 16;
  const uint32_t fileSize = static_cast<uint32_t>(bitmapWithGap(kWidth, kHeight, kGap, 0).size());
  const struct {
    const char* name;
    uint32_t pixelOffset;
    bool gapSkipped;  ///< the rows are read from the stated offset, not right after the table
  } rows[] = {
      {"the stated offset past a gap", tableEnd + kGap, true},
      {"zero, as some writers leave it", 0, false},
      {"inside the colour table", tableEnd - 4, false},
      {"beyond the end of the file", fileSize + 100, false},
      {"so late that the rows would not fit", tableEnd + kGap + 2, false},
  };
  const std::string path = scratchPath("gap.bmp");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    writeBytes(path, bitmapWithGap(kWidth, kHeight, kGap, row.pixelOffset));
    ImageFile image(path);
    ASSERT_TRUE(image.load(false));
    for (int fileRow = 0; fileRow < kHeight; ++fileRow) {
      for (int x = 0; x < kWidth; ++x) {
        // Read from right after the table, the first row starts with the gap's bytes (index 0xEE,
        // beyond the table: black).
        const size_t at = static_cast<size_t>(fileRow) * 8 + static_cast<size_t>(x);
        const int index = row.gapSkipped ? (x + 3 * fileRow) & 3
                          : at < kGap    ? -1
                                         : static_cast<int>(((at - kGap) % 8 + 3 * ((at - kGap) / 8)) & 3);
        const bool padding = !row.gapSkipped && at >= kGap && (at - kGap) % 8 >= kWidth;
        if (padding) continue;
        const uint8_t* p = test::dibPixel(*image.getDib(), x, kHeight - 1 - fileRow);
        const uint8_t expected[3] = {static_cast<uint8_t>(index < 0 ? 0 : 7),
                                     static_cast<uint8_t>(index < 0 ? 0 : 255 - index),
                                     static_cast<uint8_t>(index < 0 ? 0 : index)};
        ASSERT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>(expected, expected + 3))
            << "x " << x << " file row " << fileRow;
      }
    }
  }
  std::filesystem::remove(path);
}

TEST(BmpReader, AFileCutShortWhileItIsReadFailsWithTheReasonInsteadOfCrashing) {
  // Large enough to be mapped: a truncation then takes pages away under the reader.
  const std::string path = scratchPath("cut.bmp");
  const Bytes paletted = bitmapWithGap(1200, 1000, 0, 54 + 16);
  {
    writeBytes(path, paletted);
    BmpReader reader;
    ASSERT_TRUE(reader.open(path));
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
    EXPECT_EQ(reader.decode(false), nullptr);
    EXPECT_NE(reader.failureReason().find("cut short"), std::string::npos) << reader.failureReason();
  }
  {
    // A 24-bit bitmap stored the way pictures are kept becomes the picture without a copy, so
    // the loss shows only when its pixels are read: the picture says so afterwards.
    Bytes direct(54 + size_t{3} * 1024 * 512, 0x5A);
    std::copy_n(paletted.begin(), 54, direct.begin());
    put32(direct, 2, static_cast<uint32_t>(direct.size()));
    put32(direct, 10, 54);
    put32(direct, 18, 1024);
    put32(direct, 22, 512);
    direct[28] = 24;
    put32(direct, 46, 0);
    writeBytes(path, direct);
    ImageFile image(path);
    ASSERT_TRUE(image.load(false));
    EXPECT_FALSE(image.getDib()->fileChangedUnder());
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
    const PackedDib& dib = *image.getDib();
    unsigned sum = 0;
    for (size_t i = 0; i < dib.size(); i += 512) sum += dib.data()[i];
    EXPECT_TRUE(dib.fileChangedUnder());
    EXPECT_GT(sum, 0u) << "the pages before the cut are still the file's";
  }
  std::filesystem::remove(path);
}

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
