/*
 * Converts one row of library pixels to DIB byte order, blending transparent pixels over a
 * backdrop for 24 bits and keeping straight alpha for 32.
 */
#include "image/DibRows.h"

#include <algorithm>

namespace quillon {
namespace {

/// f over b at alpha a, rounded as the PNG reader rounds.
uint8_t over(unsigned f, unsigned b, unsigned a) {
  // The shifts divide by 255 with rounding and no division: f 200 over b 205 at a 128 gives t
  // 51763, then 202.
  const unsigned t = f * a + b * (255 - a) + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

/// A colour already multiplied by a over b.
uint8_t overPremultiplied(unsigned f, unsigned b, unsigned a) {
  const unsigned t = b * (255 - a) + 128;
  // Clamped because a colour larger than its alpha would overflow the byte: 200 at alpha 100 over
  // 205 sums to 325.
  return static_cast<uint8_t>(std::min(255u, f + ((t + (t >> 8)) >> 8)));
}

uint8_t unpremultiply(unsigned f, unsigned a) {
  // Zero alpha would divide by zero; a / 2 rounds to nearest, so 64 at alpha 128 becomes 128.
  return a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (f * 255 + a / 2) / a));
}

}  // namespace

void writeDibRow(const uint8_t* pixels, PixelOrder order, size_t width, uint8_t* dibRow, int dibBits,
                 Backdrop backdrop) {
  const size_t in = order == PixelOrder::Rgb ? 3 : 4;
  const bool bgr = order == PixelOrder::Bgra;
  const bool premultiplied = order == PixelOrder::RgbaPremultiplied;
  const size_t out = dibBits == 32 ? 4 : 3;
  for (size_t x = 0; x < width; ++x, pixels += in, dibRow += out) {
    uint8_t r = pixels[bgr ? 2 : 0], g = pixels[1], b = pixels[bgr ? 0 : 2];
    const unsigned a = in == 4 ? pixels[3] : 255;
    // Blended directly, which spares the rounding of dividing by alpha and multiplying again.
    if (premultiplied && out == 3 && a != 255) {
      dibRow[0] = overPremultiplied(b, backdrop.blue, a);
      dibRow[1] = overPremultiplied(g, backdrop.green, a);
      dibRow[2] = overPremultiplied(r, backdrop.red, a);
      continue;
    }
    if (premultiplied && a != 255) {
      r = unpremultiply(r, a);
      g = unpremultiply(g, a);
      b = unpremultiply(b, a);
    }
    if (out == 4 || a == 255) {
      dibRow[0] = b;
      dibRow[1] = g;
      dibRow[2] = r;
      if (out == 4) dibRow[3] = static_cast<uint8_t>(a);
    } else {
      dibRow[0] = over(b, backdrop.blue, a);
      dibRow[1] = over(g, backdrop.green, a);
      dibRow[2] = over(r, backdrop.red, a);
    }
  }
}

}  // namespace quillon
