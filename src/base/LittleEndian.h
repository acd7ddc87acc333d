#pragma once

#include <cstdint>

namespace quillon {

/// Little-endian fields of the RIFF and Windows formats (AVI, WAVE, BMP), read from bytes the
/// caller has checked are there.
[[nodiscard]] inline uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
[[nodiscard]] inline int16_t getS16(const uint8_t* p) { return static_cast<int16_t>(getU16(p)); }
[[nodiscard]] inline uint32_t getU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace quillon
