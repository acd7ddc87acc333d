#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon {

/// How a picture library lays out one pixel it hands over.
enum class PixelOrder { Rgb, Rgba, Bgra, RgbaPremultiplied };

/// A colour that transparent pixels are shown over.
struct Backdrop {
  uint8_t red = 0, green = 0, blue = 0;
};

/// What the movie shows behind a picture: pixels a file leaves transparent are shown over it, as
/// the movie would show them if it could carry their alpha.
inline constexpr Backdrop kMovieBackdrop{205, 205, 205};

/// One row of `width` pixels in `order` into a DIB row of `dibBits` (24: B, G, R, with any alpha
/// composited over `backdrop`; 32: B, G, R, A, the colours not multiplied by the alpha).
void writeDibRow(const uint8_t* pixels, PixelOrder order, size_t width, uint8_t* dibRow, int dibBits,
                 Backdrop backdrop);

}  // namespace quillon
