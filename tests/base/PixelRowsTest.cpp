#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/PixelRows.h"

namespace quillon {
namespace {

// Entries B, G, R, unused: 0 dark blue-ish, 1 green, 2 red, 3 a grey.
const std::vector<uint8_t> kPalette = {0x10, 0x20, 0x30, 0, 0x00, 0xFF, 0x00, 0,
                                       0x00, 0x00, 0xFF, 0, 0x80, 0x80, 0x80, 0};

// One row per depth, each pixel value chosen where a wrong shift, order or widening shows.
TEST(PixelRows, WidensEveryDepthToBgr) {
  struct Row {
    const char* name;
    RowFormat format;
    std::vector<uint8_t> src;
    int width;
    std::vector<uint8_t> out;
  };
  RowFormat indexed1 = RowFormat::plain(1);
  RowFormat indexed4 = RowFormat::plain(4);
  RowFormat indexed8 = RowFormat::plain(8);
  for (RowFormat* f : {&indexed1, &indexed4, &indexed8}) f->palette = {kPalette.data(), 4, 4};
  RowFormat masked565 = RowFormat::plain(16);
  masked565.masks = {ChannelMask::of(0xF800), ChannelMask::of(0x07E0), ChannelMask::of(0x001F)};
  RowFormat masked10 = RowFormat::plain(32);
  masked10.masks = {ChannelMask::of(0x3FF00000), ChannelMask::of(0x000FFC00), ChannelMask::of(0x000003FF)};
  const Row rows[] = {
      // Bits are taken from the top of each byte: 0b10 → entries 1, 0.
      {"1 bit", indexed1, {0x80}, 2, {0x00, 0xFF, 0x00, 0x10, 0x20, 0x30}},
      // High nibble first; index 5 is past the table's four entries and reads as black.
      {"4 bits", indexed4, {0x25}, 2, {0x00, 0x00, 0xFF, 0, 0, 0}},
      {"8 bits", indexed8, {3, 1}, 2, {0x80, 0x80, 0x80, 0x00, 0xFF, 0x00}},
      // 5-5-5 little-endian: red 31, green 1, blue 2 shifted to 248, 8, 16.
      {"16 bits 5-5-5", RowFormat::plain(16), {0x22, 0x7C}, 1, {16, 8, 248}},
      // A 6-bit green keeps its six bits on top: 63 → 252.
      {"16 bits 5-6-5", masked565, {0xE0, 0x07}, 1, {0, 252, 0}},
      {"24 bits", RowFormat::plain(24), {1, 2, 3, 4, 5, 6}, 2, {1, 2, 3, 4, 5, 6}},
      // The fourth byte carries nothing shown.
      {"32 bits", RowFormat::plain(32), {1, 2, 3, 99, 4, 5, 6, 99}, 2, {1, 2, 3, 4, 5, 6}},
      // Wider fields keep their top eight bits: 0x3FF → 255, 0x200 → 128, 0x0FF → 63.
      {"32 bits 10-10-10", masked10, {0xFF, 0x00, 0xF8, 0x3F}, 1, {63, 128, 255}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> out(3 * static_cast<size_t>(row.width), 0xEE);
    widenRow(row.format, row.src.data(), row.width, out.data());
    EXPECT_EQ(out, row.out);
  }
}

TEST(PixelRows, TheTwoFiveBitWideningsAndTheRgbOrder) {
  // red 31, green 1, blue 2 as before, and a pixel of 0, 30, 16.
  const std::vector<uint8_t> src = {0x22, 0x7C, 0xD0, 0x03};
  struct Row {
    FiveBitWidening fiveBits;
    bool rgbOut;
    std::vector<uint8_t> out;
  } rows[] = {
      {FiveBitWidening::kShifted, false, {16, 8, 248, 128, 240, 0}},
      {FiveBitWidening::kShifted, true, {248, 8, 16, 0, 240, 128}},
      // 0 → 0, 1 → 16, then 8·v + 8, and 31 → 255.
      {FiveBitWidening::kFullRange, true, {255, 16, 24, 0, 248, 136}},
  };
  for (const Row& row : rows) {
    RowFormat format = RowFormat::plain(16);
    format.fiveBits = row.fiveBits;
    format.rgbOut = row.rgbOut;
    std::vector<uint8_t> out(6);
    widenRow(format, src.data(), 2, out.data());
    EXPECT_EQ(out, row.out) << static_cast<int>(row.fiveBits) << row.rgbOut;
  }
  // The other depths turn around too.
  RowFormat indexed = RowFormat::plain(8);
  indexed.palette = {kPalette.data(), 4, 4};
  indexed.rgbOut = true;
  std::vector<uint8_t> out(3);
  const uint8_t index = 0;
  widenRow(indexed, &index, 1, out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{0x30, 0x20, 0x10}));
  RowFormat wide = RowFormat::plain(24);
  wide.rgbOut = true;
  const uint8_t bgr[] = {1, 2, 3};
  widenRow(wide, bgr, 1, out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{3, 2, 1}));
}

}  // namespace
}  // namespace quillon
