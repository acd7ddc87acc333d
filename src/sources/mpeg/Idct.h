#pragma once

#include <cstdint>

namespace quillon::mpeg {

/// 8×8 inverse DCT in place, coefficients in natural (row-major) order in, samples out, clamped
/// to −256..255. Meets the IEEE 1180 accuracy limits. Rows from `rows` on must be zero (they are
/// then not transformed). Runs the AVX2 form when the processor has it.
void inverseDct(int16_t block[64], int rows = 8);

/// The same in portable code. Every form gives the same samples for every block of coefficients
/// within −2048..2047; the tests hold them to it.
void inverseDctPortable(int16_t block[64], int rows = 8);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLON_MPEG_AVX2_IDCT 1
/// The AVX2 form; only for a processor that has AVX2.
void inverseDctAvx2(int16_t block[64], int rows = 8);
/// Whether this processor runs inverseDctAvx2.
[[nodiscard]] bool idctHasAvx2();
#endif

/// The one sample value of a block whose only nonzero coefficient is the DC term `dc`.
inline int dcOnlySample(int dc) {
  int v = (dc + 4) >> 3;
  return v < -256 ? -256 : v > 255 ? 255 : v;
}

/// inverseDct for a block whose only nonzero coefficient is the DC term.
inline void inverseDctDcOnly(int16_t block[64]) {
  const int16_t v = static_cast<int16_t>(dcOnlySample(block[0]));
  for (int i = 0; i < 64; ++i) block[i] = v;
}

}  // namespace quillon::mpeg
