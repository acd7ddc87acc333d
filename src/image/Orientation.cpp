#include "image/Orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Limits.h"

namespace quillon {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

/// Reads the TIFF structure's numbers in the byte order its header names.
struct TiffBytes {
  std::span<const uint8_t> bytes;
  bool bigEndian = false;

  [[nodiscard]] bool has(size_t offset, size_t length) const {
    return offset <= bytes.size() && length <= bytes.size() - offset;
  }
  [[nodiscard]] uint16_t u16(size_t at) const {
    return bigEndian ? static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1])
                     : static_cast<uint16_t>(bytes[at + 1] << 8 | bytes[at]);
  }
  [[nodiscard]] uint32_t u32(size_t at) const {
    return bigEndian ? static_cast<uint32_t>(u16(at)) << 16 | u16(at + 2)
                     : static_cast<uint32_t>(u16(at + 2)) << 16 | u16(at);
  }
};

/// Pixel (x, y) of a built-form DIB, y = 0 the top row.
struct Rows {
  uint8_t* bits;
  size_t stride;
  int height;
  [[nodiscard]] uint8_t* row(int y) const { return bits + static_cast<size_t>(height - 1 - y) * stride; }
};

void mirrorRows(const Rows& rows, int width, size_t pixelBytes) {
  for (int y = 0; y < rows.height; ++y) {
    uint8_t* row = rows.row(y);
    for (int a = 0, b = width - 1; a < b; ++a, --b)
      std::swap_ranges(row + a * pixelBytes, row + (a + 1) * pixelBytes, row + b * pixelBytes);
  }
}

void flipRows(const Rows& rows, int width, size_t pixelBytes) {
  for (int a = 0, b = rows.height - 1; a < b; ++a, --b)
    std::swap_ranges(rows.row(a), rows.row(a) + width * pixelBytes, rows.row(b));
}

}  // namespace

Orientation exifOrientation(std::span<const uint8_t> exif) {
  static constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  if (exif.size() >= sizeof kExifHeader && std::memcmp(exif.data(), kExifHeader, sizeof kExifHeader) == 0)
    exif = exif.subspan(sizeof kExifHeader);
  TiffBytes tiff{exif};
  if (!tiff.has(0, 8)) return 0;
  if (exif[0] == 'M' && exif[1] == 'M')
    tiff.bigEndian = true;
  else if (exif[0] != 'I' || exif[1] != 'I')
    return 0;
  if (tiff.u16(2) != 42) return 0;
  const size_t ifd = tiff.u32(4);
  if (!tiff.has(ifd, 2)) return 0;
  const unsigned entries = tiff.u16(ifd);
  for (unsigned i = 0; i < entries; ++i) {
    const size_t entry = ifd + 2 + size_t{12} * i;
    if (!tiff.has(entry, 12)) return 0;
    if (tiff.u16(entry) != kOrientationTag) continue;
    if (tiff.u16(entry + 2) != kShortType || tiff.u32(entry + 4) != 1) return 0;
    const unsigned value = tiff.u16(entry + 8);  // a lone SHORT sits in the value field's first half
    return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : 0;
  }
  return 0;
}

std::unique_ptr<PackedDib> orientDib(std::unique_ptr<PackedDib> dib, Orientation orientation) {
  if (!dib || orientation < 2 || orientation > 8) return dib;
  const BitmapInfoHeader h = dib->header();
  const int width = h.biWidth;
  const int height = h.biHeight;
  const size_t pixelBytes = h.biBitCount / 8u;
  const Rows source{dib->builtBits(), PackedDib::rowStride(width, h.biBitCount), height};
  // Mirrors and the half turn keep the size and are done in place, so they need no second picture.
  if (orientation <= 4) {
    if (orientation != 4) mirrorRows(source, width, pixelBytes);
    if (orientation != 2) flipRows(source, width, pixelBytes);
    return dib;
  }
  // The others exchange width and height. Output pixel (x, y) comes from source (sx, sy):
  //   5 transposed:      (y, x)            6 turned clockwise:  (y, H−1−x)
  //   7 transversed:     (W−1−y, H−1−x)    8 turned anticlockwise: (W−1−y, x)
  // Both pictures are held while one is copied into the other.
  if (dib->size() > kMemoryBudget / 2) return nullptr;
  std::unique_ptr<PackedDib> turned = PackedDib::createBuilt(height, width, h.biBitCount);
  if (!turned) return nullptr;
  const Rows out{turned->builtBits(), PackedDib::rowStride(height, h.biBitCount), width};
  const bool fromRight = orientation == 7 || orientation == 8;   // sx counts from the right
  const bool fromBottom = orientation == 6 || orientation == 7;  // sy counts from the bottom
  for (int y = 0; y < out.height; ++y) {
    const int sx = fromRight ? width - 1 - y : y;
    uint8_t* o = out.row(y);
    const uint8_t* column = source.bits + static_cast<size_t>(sx) * pixelBytes;
    for (int x = 0; x < height; ++x, o += pixelBytes) {
      const int sy = fromBottom ? height - 1 - x : x;
      std::memcpy(o, column + static_cast<size_t>(height - 1 - sy) * source.stride, pixelBytes);
    }
  }
  return turned;
}

}  // namespace quillon
