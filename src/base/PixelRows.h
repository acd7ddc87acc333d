#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillon {

/// How a 5-bit channel of a 16-bit pixel becomes eight bits. Two widenings are in use, and each
/// path keeps the one its movies were always made with: changing either would change the bytes
/// of movies made from the same input.
enum class FiveBitWidening {
  /// The field's bits on top and the low bits 0 (v·8; 31 gives 248): pictures that 16-bit
  /// bitmaps and 16-bit video frames are turned into.
  kShifted,
  /// 0, 16, then 8·v + 8 up to 30, and 31 at 255, so that full white stays white: 16-bit
  /// pictures handed to the frame encoder as they are.
  kFullRange,
};

/// A colour table whose entries start B, G, R. Indices at or past `count` read as black.
struct RowPalette {
  const uint8_t* entries = nullptr;
  size_t count = 0;
  size_t entryBytes = 4;
};

/// One channel's bits in a 16- or 32-bit pixel.
struct ChannelMask {
  uint32_t mask = 0;
  int shift = 0;  ///< of the field's lowest bit
  int width = 0;  ///< bits in the field; 0 for a channel the pixel does not carry

  [[nodiscard]] static ChannelMask of(uint32_t mask);
};

/// How one stored row is laid out and how its pixels are widened to 24 bits.
struct RowFormat {
  int depth = 24;  ///< 1, 4 and 8 index `palette`; 16 and 32 carry `masks`; 24 is B, G, R
  RowPalette palette;
  std::array<ChannelMask, 3> masks{};  ///< red, green, blue
  FiveBitWidening fiveBits = FiveBitWidening::kShifted;
  bool rgbOut = false;  ///< the output order: R, G, B when true, B, G, R (a DIB's) otherwise

  /// The plain layout of a depth: 5-5-5 for 16 bits, 8-8-8 for 32 (its fourth byte unused).
  [[nodiscard]] static RowFormat plain(int depth);
};

/// Eight bits of a channel `value` of `width` bits: a 5-bit one as `fiveBits` says; wider ones
/// keep their top eight bits, narrower ones are left-aligned with the low bits 0.
[[nodiscard]] uint8_t widenChannel(uint32_t value, int width, FiveBitWidening fiveBits);

/// Widens the `width` pixels of the stored row `src` to 3 bytes each at `out`. Pixels of 1 and 4
/// bits are packed from the most significant bits of each byte; 16 and 32 bits are little-endian.
void widenRow(const RowFormat& format, const uint8_t* src, int width, uint8_t* out);

}  // namespace quillon
