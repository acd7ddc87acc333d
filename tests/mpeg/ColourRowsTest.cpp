/*
 * Runs the AVX2 row kernels and their portable forms on the same input and requires identical
 * bytes, first for chroma upsampling and then for the conversion to BGR. Where the build or the
 * processor lacks AVX2 there is nothing to compare and the tests are skipped. The generators have
 * fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "sources/mpeg/ColourRows.h"

namespace quillon::mpeg::colour_rows {
namespace {

// Rows of random samples, of only the extremes, and of everything flat at either end: the
// clipping and the saturating instructions are where the two kernels could part.
enum class Fill { kRandom, kExtremes, kZero, kFull };

void fill(std::vector<uint8_t>& v, Fill f, std::mt19937& rng) {
  for (uint8_t& b : v) {
    switch (f) {
      case Fill::kRandom:
        b = static_cast<uint8_t>(rng());
        break;
      case Fill::kExtremes:
        b = (rng() & 1) ? 255 : 0;
        break;
      case Fill::kZero:
        b = 0;
        break;
      case Fill::kFull:
        b = 255;
        break;
    }
  }
}

constexpr Fill kFills[] = {Fill::kRandom, Fill::kExtremes, Fill::kZero, Fill::kFull};

// Each buffer is exactly as long as the kernels may read, so the sanitizer build sees overreads.
TEST(ColourRows, Avx2UpsampleMatchesPortable) {
#ifndef QUILLON_MPEG_AVX2_ROWS
  GTEST_SKIP() << "no AVX2 kernels in this build";
#else
  // The AVX2 path is called by name below, and a processor without these instructions would fault
  // on it.
  if (bestPath() != Path::kAvx2) GTEST_SKIP() << "this processor has no AVX2";
  std::mt19937 rng(7);
  // The lengths 31, 32 and 33 lie around the 32 bytes of an AVX2 register, where full vectors and
  // leftover samples meet.
  for (int halfWidth : {1, 7, 8, 31, 32, 33, 64, 175, 176, 360}) {
    for (Fill f : kFills) {
      std::vector<uint8_t> rows[6];
      const uint8_t* taps[6];
      for (int k = 0; k < 6; ++k) {
        // Resizing comes before the pointer is taken, because it reallocates the row.
        rows[k].resize(halfWidth);
        fill(rows[k], f, rng);
        taps[k] = rows[k].data();
      }
      std::vector<uint8_t> portable(halfWidth), avx2(halfWidth);
      upsampleRow(Path::kPortable, taps, halfWidth, portable.data());
      upsampleRow(Path::kAvx2, taps, halfWidth, avx2.data());
      EXPECT_EQ(avx2, portable) << "half width " << halfWidth << ", fill " << static_cast<int>(f);
    }
  }
#endif
}

TEST(ColourRows, Avx2RowMatchesPortable) {
#ifndef QUILLON_MPEG_AVX2_ROWS
  GTEST_SKIP() << "no AVX2 kernels in this build";
#else
  if (bestPath() != Path::kAvx2) GTEST_SKIP() << "this processor has no AVX2";
  std::mt19937 rng(11);
  for (int width : {1, 2, 3, 16, 31, 32, 33, 63, 64, 65, 97, 350, 351, 352, 720}) {
    // Rounded up, so an odd width keeps a chroma sample for its last pixel: 97 pixels need 49.
    const int halves = (width + 1) / 2;
    for (Fill f : kFills) {
      for (int code : {1, 4, 5, 7}) {
        std::vector<uint8_t> luma(width), cb(3 + halves + kHalfRowOverread), cr(cb.size());
        fill(luma, f, rng);
        fill(cb, f, rng);
        fill(cr, f, rng);
        // The real samples start at index 3. The three places on either side repeat the nearest
        // real sample, so filtering at the edges sees the row continued. For width 3 there are two
        // samples, at 3 and 4; 0 to 2 copy the first and 5 to 7 the second.
        for (std::vector<uint8_t>* half : {&cb, &cr})
          for (int k = 0; k < 3; ++k) {
            (*half)[k] = (*half)[3];
            (*half)[3 + halves + k] = (*half)[2 + halves];
          }
        const Matrix m = matrixFor(code);
        std::vector<uint8_t> portable(3 * width), avx2(3 * width);
        bgrRow(Path::kPortable, luma.data(), cb.data() + 3, cr.data() + 3, width, m, portable.data());
        bgrRow(Path::kAvx2, luma.data(), cb.data() + 3, cr.data() + 3, width, m, avx2.data());
        EXPECT_EQ(avx2, portable) << "width " << width << ", fill " << static_cast<int>(f) << ", matrix "
                                  << code;
      }
    }
  }
#endif
}

}  // namespace
}  // namespace quillon::mpeg::colour_rows
