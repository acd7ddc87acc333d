// IEEE 1180-1990 accuracy of the inverse DCT: random blocks from the standard's generator, a
// double-precision forward and inverse transform as the reference, and its error limits.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "sources/mpeg/Idct.h"

namespace quillon::mpeg {
namespace {

// The generator of IEEE 1180 annex A: values in −low..high.
class Ieee1180Random {
 public:
  int next(int low, int high) {
    state_ = state_ * 1103515245u + 12345u;
    double x = static_cast<double>(state_ & 0x7ffffffeu) / static_cast<double>(0x7fffffff);
    x *= low + high + 1;
    return static_cast<int>(x) - low;
  }

 private:
  uint32_t state_ = 1;
};

// c[k][n]: the orthonormal 8-point DCT basis.
struct Basis {
  double c[8][8];
  Basis() {
    for (int k = 0; k < 8; ++k)
      for (int n = 0; n < 8; ++n)
        c[k][n] = (k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * n + 1) * k * M_PI / 16.0);
  }
};
const Basis kBasis;

// Separable 2-D transform: out = M · in · Mᵀ with M = c (forward) or cᵀ (inverse).
void transform(const double in[64], double out[64], bool inverse) {
  auto m = [&](int i, int j) { return inverse ? kBasis.c[j][i] : kBasis.c[i][j]; };
  double t[64];
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int x = 0; x < 8; ++x) s += in[8 * y + x] * m(u, x);
      t[8 * y + u] = s;
    }
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int y = 0; y < 8; ++y) s += t[8 * y + u] * m(v, y);
      out[8 * v + u] = s;
    }
}

double clampRound(double v, double low, double high) {
  return std::fmin(std::fmax(std::floor(v + 0.5), low), high);
}

struct Range {
  int low, high, sign;
};

TEST(Idct, MeetsIeee1180Limits) {
  const Range ranges[] = {{256, 255, 1}, {256, 255, -1}, {5, 5, 1},
                          {5, 5, -1},    {300, 300, 1},  {300, 300, -1}};
  for (const Range& r : ranges) {
    SCOPED_TRACE("range -" + std::to_string(r.low) + ".." + std::to_string(r.high) + " sign " +
                 std::to_string(r.sign));
    Ieee1180Random random;
    double errorSum[64] = {}, squareSum[64] = {};
    int peak = 0;
    const int kBlocks = 10000;
    for (int n = 0; n < kBlocks; ++n) {
      double pixels[64], coefficients[64], reference[64];
      for (double& p : pixels) p = r.sign * random.next(r.low, r.high);
      transform(pixels, coefficients, false);
      int16_t block[64];
      for (int i = 0; i < 64; ++i) {
        coefficients[i] = clampRound(coefficients[i], -2048, 2047);
        block[i] = static_cast<int16_t>(coefficients[i]);
      }
      transform(coefficients, reference, true);
      inverseDct(block);
      for (int i = 0; i < 64; ++i) {
        int e = block[i] - static_cast<int>(clampRound(reference[i], -256, 255));
        peak = std::max(peak, std::abs(e));
        errorSum[i] += e;
        squareSum[i] += e * e;
      }
    }
    double totalError = 0, totalSquare = 0;
    for (int i = 0; i < 64; ++i) {
      EXPECT_LE(std::fabs(errorSum[i]) / kBlocks, 0.015) << "mean error at " << i;
      EXPECT_LE(squareSum[i] / kBlocks, 0.06) << "mean square error at " << i;
      totalError += errorSum[i];
      totalSquare += squareSum[i];
    }
    EXPECT_LE(peak, 1);
    EXPECT_LE(std::fabs(totalError) / (64.0 * kBlocks), 0.0015);
    EXPECT_LE(totalSquare / (64.0 * kBlocks), 0.02);
  }
}

TEST(Idct, ShortcutsAgreeWithTheFullTransform) {
  int16_t zero[64] = {};
  inverseDct(zero);
  for (int16_t v : zero) EXPECT_EQ(v, 0);
  for (int dc : {-2048, -1000, -5, -4, -3, 3, 4, 5, 1023, 2047}) {
    SCOPED_TRACE("DC " + std::to_string(dc));
    int16_t full[64] = {}, shortcut[64] = {};
    full[0] = shortcut[0] = static_cast<int16_t>(dc);
    inverseDct(full);
    inverseDctDcOnly(shortcut);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(full[i], shortcut[i]);
  }
  // Blocks whose coefficients stop at a given row, transformed with and without that knowledge.
  Ieee1180Random random;
  for (int rows = 1; rows <= 8; ++rows) {
    SCOPED_TRACE("rows " + std::to_string(rows));
    for (int n = 0; n < 50; ++n) {
      int16_t full[64] = {}, partial[64];
      for (int i = 0; i < 8 * rows; ++i) full[i] = static_cast<int16_t>(random.next(300, 300));
      std::copy(full, full + 64, partial);
      inverseDct(full);
      inverseDct(partial, rows);
      ASSERT_TRUE(std::equal(full, full + 64, partial));
    }
  }
}

// The AVX2 form against the portable one over coefficients anywhere in −2048..2047 (the decoder
// saturates to that range, damaged streams included): dense random blocks, blocks of extremes
// with random signs, extremes signed as the basis function of one output sample (which drives
// the column pass past 32 bits, where it wraps around), and the sparse blocks real streams give;
// each with every count of leading rows.
TEST(Idct, Avx2MatchesPortable) {
#ifndef QUILLON_MPEG_AVX2_IDCT
  GTEST_SKIP() << "no AVX2 form in this build";
#else
  if (!idctHasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
  enum class Fill { kDense, kExtremes, kAligned, kSparse };
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> any(-2048, 2047), position(0, 63);
  for (Fill fill : {Fill::kDense, Fill::kExtremes, Fill::kAligned, Fill::kSparse}) {
    for (int rows = 1; rows <= 8; ++rows) {
      SCOPED_TRACE("fill " + std::to_string(static_cast<int>(fill)) + ", rows " + std::to_string(rows));
      for (int n = 0; n < 2000; ++n) {
        int16_t portable[64] = {};
        if (fill == Fill::kAligned) {
          const int y = static_cast<int>(rng() % 8), x = static_cast<int>(rng() % 8);
          for (int i = 0; i < 8 * rows; ++i)
            portable[i] = kBasis.c[i / 8][y] * kBasis.c[i % 8][x] > 0 ? 2047 : -2048;
        } else if (fill == Fill::kSparse) {
          for (int k = n % 6; k >= 0; --k) {
            int p = position(rng) % (8 * rows);
            portable[p] = static_cast<int16_t>(any(rng) >> (rng() % 8));
          }
        } else {
          for (int i = 0; i < 8 * rows; ++i)
            portable[i] = static_cast<int16_t>(fill == Fill::kDense ? any(rng) : (rng() & 1) ? 2047 : -2048);
        }
        int16_t avx2[64];
        std::copy(portable, portable + 64, avx2);
        inverseDctPortable(portable, rows);
        inverseDctAvx2(avx2, rows);
        ASSERT_TRUE(std::equal(portable, portable + 64, avx2)) << "block " << n;
      }
    }
  }
#endif
}

}  // namespace
}  // namespace quillon::mpeg
