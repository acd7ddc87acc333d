/*
 * Turns stored pixel rows of several depths into three bytes a pixel, one row at a time. widenRow
 * picks the path by depth: a palette lookup for 1, 4 and 8 bits, a channel copy for 24 bits and
 * for 32 bits with the plain masks, and mask arithmetic for 16 bits and other 32-bit masks.
 * RowFormat carries what each path needs, so no state passes from one row to the next. Masks
 * should be built with ChannelMask::of, because widenMasked relies on their shift and width.
 */
#include "base/PixelRows.h"

#include <bit>
#include <cstring>

namespace quillon {
namespace {

constexpr std::array<uint8_t, 32> kFullRangeFive = [] {
  std::array<uint8_t, 32> t{};
  t[1] = 16;
  // Entry 2 is 24 and entry 30 is 248. Entry 31 is set apart because 8 * 31 + 8 is 256, which a
  // byte would wrap to 0.
  for (int v = 2; v <= 30; ++v) t[static_cast<size_t>(v)] = static_cast<uint8_t>(8 * v + 8);
  t[31] = 255;
  return t;
}();

void putEntry(const RowPalette& palette, unsigned index, bool rgbOut, uint8_t* out) {
  // With an empty palette each index ends here, so the null `entries` is not read.
  if (index >= palette.count) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const uint8_t* entry = palette.entries + palette.entryBytes * index;
  out[0] = entry[rgbOut ? 2 : 0];
  out[1] = entry[1];
  out[2] = entry[rgbOut ? 0 : 2];
}

void widenIndexed(const RowFormat& f, const uint8_t* src, int width, uint8_t* out) {
  const int bits = f.depth;
  const int perByte = 8 / bits;
  const unsigned valueMask = (1u << bits) - 1;
  for (int x = 0; x < width; ++x, out += 3) {
    // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
    const int shift = 8 - bits * (x % perByte + 1);
    putEntry(f.palette, (src[x / perByte] >> shift) & valueMask, f.rgbOut, out);
  }
}

/// Three bytes of each `step`-byte pixel, in their order or turned around.
void copyChannels(const uint8_t* src, int width, size_t step, bool turn, uint8_t* out) {
  if (!turn && step == 3) {
    std::memcpy(out, src, 3 * static_cast<size_t>(width));
    return;
  }
  for (int x = 0; x < width; ++x, src += step, out += 3) {
    out[0] = src[turn ? 2 : 0];
    out[1] = src[1];
    out[2] = src[turn ? 0 : 2];
  }
}

bool isPlain32(const RowFormat& f) {
  // With these masks the little-endian bytes already lie as B, G, R, so copying needs no mask
  // arithmetic.
  return f.masks[0].mask == 0xFF0000 && f.masks[1].mask == 0xFF00 && f.masks[2].mask == 0xFF;
}

void widenMasked(const RowFormat& f, const uint8_t* src, int width, uint8_t* out) {
  const bool wide = f.depth == 32;
  auto channel = [&](uint32_t pixel, const ChannelMask& m) -> uint8_t {
    if (m.width == 0) return 0;
    return widenChannel((pixel & m.mask) >> m.shift, m.width, f.fiveBits);
  };
  // The masks come red first; r is 0 or 2, so 2 - r puts blue at the other end.
  const int r = f.rgbOut ? 0 : 2;
  for (int x = 0; x < width; ++x, out += 3) {
    uint32_t pixel;
    if (wide) {
      pixel = uint32_t{src[0]} | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16 | uint32_t{src[3]} << 24;
      src += 4;
    } else {
      pixel = static_cast<uint32_t>(src[0] | src[1] << 8);
      src += 2;
    }
    out[r] = channel(pixel, f.masks[0]);
    out[1] = channel(pixel, f.masks[1]);
    out[2 - r] = channel(pixel, f.masks[2]);
  }
}

}  // namespace

ChannelMask ChannelMask::of(uint32_t mask) {
  ChannelMask m{mask};
  // A zero mask must leave here: countr_zero would give 32, and shifting a 32-bit value by 32 is
  // undefined.
  if (mask == 0) return m;
  m.shift = std::countr_zero(mask);
  m.width = std::bit_width(mask >> m.shift);
  return m;
}

RowFormat RowFormat::plain(int depth) {
  RowFormat f;
  f.depth = depth;
  if (depth == 16) f.masks = {ChannelMask::of(0x7C00), ChannelMask::of(0x03E0), ChannelMask::of(0x001F)};
  if (depth == 32) f.masks = {ChannelMask::of(0xFF0000), ChannelMask::of(0xFF00), ChannelMask::of(0xFF)};
  return f;
}

uint8_t widenChannel(uint32_t value, int width, FiveBitWidening fiveBits) {
  if (width == 5 && fiveBits == FiveBitWidening::kFullRange) return kFullRangeFive[value & 31];
  // A 6-bit 63 becomes 252, a 10-bit 1023 becomes 255.
  return static_cast<uint8_t>(width >= 8 ? value >> (width - 8) : value << (8 - width));
}

void widenRow(const RowFormat& format, const uint8_t* src, int width, uint8_t* out) {
  switch (format.depth) {
    case 1:
    case 4:
    case 8:
      widenIndexed(format, src, width, out);
      break;
    case 24:
      copyChannels(src, width, 3, format.rgbOut, out);
      break;
    case 32:
      if (isPlain32(format))
        copyChannels(src, width, 4, format.rgbOut, out);
      else
        widenMasked(format, src, width, out);
      break;
    case 16:
      widenMasked(format, src, width, out);
      break;
    default:  // no other depth is stored in rows
      break;
  }
}

}  // namespace quillon
