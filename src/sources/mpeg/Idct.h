#pragma once

#include <cstdint>

namespace quillon::mpeg {

/// 8×8 inverse DCT in place, coefficients in natural (row-major) order in, samples out, clamped
/// to −256..255. Meets the IEEE 1180 accuracy limits. Rows from `rows` on must be zero (they are
/// then not transformed).
void inverseDct(int16_t block[64], int rows = 8);

/// The same for a block whose only nonzero coefficient is the DC term.
inline void inverseDctDcOnly(int16_t block[64]) {
  int v = (block[0] + 4) >> 3;
  v = v < -256 ? -256 : v > 255 ? 255 : v;
  for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(v);
}

}  // namespace quillon::mpeg
