#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PictureCompare.h"
#include "image/ImageFile.h"
#include "support/JpegEncode.h"

namespace quillon {
namespace {

// A picture of two by three flat blocks, each 7 × 5 pixels (so 14 × 15, odd on one side), named
// by letter in reading order: AB / CD / EF.
constexpr int kBlockW = 7, kBlockH = 5;
struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kBlocks[] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                           {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

std::vector<uint8_t> blocksJpeg() {
  return test::encodeJpeg(
      2 * kBlockW, 3 * kBlockH, 3, JCS_RGB,
      [](jpeg_compress_struct& cinfo) {
        for (int i = 0; i < cinfo.num_components; ++i)
          cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
        jpeg_set_quality(&cinfo, 100, TRUE);
      },
      [](int y, uint8_t* row) {
        for (int x = 0; x < 2 * kBlockW; ++x) {
          const Rgb c = kBlocks[(y / kBlockH) * 2 + x / kBlockW];
          row[x * 3] = c.r;
          row[x * 3 + 1] = c.g;
          row[x * 3 + 2] = c.b;
        }
      });
}

/// An APP1 segment whose Exif IFD0 holds the given entries' bytes (12 each) behind a TIFF header
/// of that byte order; `count` is what the IFD claims.
std::vector<uint8_t> exifSegment(bool bigEndian, uint16_t count, const std::vector<uint8_t>& entries) {
  std::vector<uint8_t> tiff = bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}
                                        : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0};
  if (bigEndian) {
    tiff.push_back(static_cast<uint8_t>(count >> 8));
    tiff.push_back(static_cast<uint8_t>(count));
  } else {
    tiff.push_back(static_cast<uint8_t>(count));
    tiff.push_back(static_cast<uint8_t>(count >> 8));
  }
  tiff.insert(tiff.end(), entries.begin(), entries.end());
  std::vector<uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  const size_t length = payload.size() + 2;
  std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length)};
  segment.insert(segment.end(), payload.begin(), payload.end());
  return segment;
}

/// One IFD entry: tag, type, count 1, and a 16-bit value in the value field's first half.
std::vector<uint8_t> entry(bool bigEndian, uint16_t tag, uint16_t type, uint16_t value) {
  auto u16 = [&](uint16_t v) {
    return bigEndian ? std::vector<uint8_t>{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}
                     : std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  };
  std::vector<uint8_t> e = u16(tag);
  for (const auto& part :
       {u16(type), bigEndian ? std::vector<uint8_t>{0, 0, 0, 1} : std::vector<uint8_t>{1, 0, 0, 0},
        u16(value), std::vector<uint8_t>{0, 0}})
    e.insert(e.end(), part.begin(), part.end());
  return e;
}

/// The blocks the loaded picture shows, rows joined by '/', each block read at its centre: the
/// letter of the block colour it is close to, '?' for none.
std::string shownBlocks(const PackedDib& dib) {
  const BitmapInfoHeader h = dib.header();
  const bool upright = h.biWidth == 2 * kBlockW;
  const int across = upright ? 2 : 3, down = upright ? 3 : 2;
  const int bw = upright ? kBlockW : kBlockH, bh = upright ? kBlockH : kBlockW;
  if (h.biWidth != across * bw || h.biHeight != down * bh)
    return "size " + std::to_string(h.biWidth) + "x" + std::to_string(h.biHeight);
  std::string shown;
  for (int by = 0; by < down; ++by) {
    if (by > 0) shown += '/';
    for (int bx = 0; bx < across; ++bx) {
      const uint8_t* p = test::dibPixel(dib, bx * bw + bw / 2, by * bh + bh / 2);
      char letter = '?';
      for (int i = 0; i < 6; ++i)
        if (std::abs(p[2] - kBlocks[i].r) < 24 && std::abs(p[1] - kBlocks[i].g) < 24 &&
            std::abs(p[0] - kBlocks[i].b) < 24)
          letter = static_cast<char>('A' + i);
      shown += letter;
    }
  }
  return shown;
}

TEST(Orientation, JpegIsShownAsItsExifTagAsks) {
  struct Case {
    const char* name;
    bool bigEndian;
    uint16_t count;
    std::vector<uint8_t> entries;
    const char* shown;
  };
  const std::vector<uint8_t> before = entry(false, 0x010F, 2, 0);  // a Make entry ahead of it
  auto orientation = [](bool be, uint16_t v) { return entry(be, 0x0112, 3, v); };
  auto both = [&](uint16_t v) {
    std::vector<uint8_t> e = before;
    const std::vector<uint8_t> o = orientation(false, v);
    e.insert(e.end(), o.begin(), o.end());
    return e;
  };
  auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  const Case kCases[] = {
      {"1 upright", false, 1, orientation(false, 1), "AB/CD/EF"},
      {"2 mirrored", true, 1, orientation(true, 2), "BA/DC/FE"},
      {"3 half turn", false, 2, both(3), "FE/DC/BA"},
      {"4 flipped", true, 1, orientation(true, 4), "EF/CD/AB"},
      {"5 transposed", false, 1, orientation(false, 5), "ACE/BDF"},
      {"6 turn clockwise", true, 1, orientation(true, 6), "ECA/FDB"},
      {"7 transversed", false, 1, orientation(false, 7), "FDB/ECA"},
      {"8 turn anticlockwise", false, 2, both(8), "BDF/ACE"},
      // A tag that cannot be trusted leaves the picture as stored.
      {"value 9", false, 1, orientation(false, 9), "AB/CD/EF"},
      {"value 0", false, 1, orientation(false, 0), "AB/CD/EF"},
      {"type LONG", false, 1, entry(false, 0x0112, 4, 6), "AB/CD/EF"},
      {"IFD claims more entries than it holds", false, 40, before, "AB/CD/EF"},
      {"IFD cut inside the entry", false, 1, cut(orientation(false, 6), 9), "AB/CD/EF"},
  };
  const std::vector<uint8_t> plain = blocksJpeg();
  ImageFile untagged("plain.jpg");
  ASSERT_TRUE(untagged.loadBytes(plain, false));
  ASSERT_EQ(shownBlocks(*untagged.getDib()), "AB/CD/EF");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> jpeg = plain;
    const std::vector<uint8_t> app1 = exifSegment(c.bigEndian, c.count, c.entries);
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());  // right after the start-of-image marker
    ImageFile image("tagged.jpg");
    ASSERT_TRUE(image.loadBytes(jpeg, false));
    EXPECT_EQ(shownBlocks(*image.getDib()), c.shown);
    EXPECT_EQ(image.getWidth(), image.getDib()->header().biWidth);
    if (std::string(c.shown) == "AB/CD/EF") {
      // Not turned: the very pixels of the untagged file, so the movie keeps its bytes.
      ASSERT_EQ(image.getDib()->size(), untagged.getDib()->size());
      for (int y = 0; y < 3 * kBlockH; ++y)
        for (int x = 0; x < 2 * kBlockW; ++x)
          ASSERT_EQ(
              std::memcmp(test::dibPixel(*image.getDib(), x, y), test::dibPixel(*untagged.getDib(), x, y), 3),
              0);
    }
  }
}

}  // namespace
}  // namespace quillon
