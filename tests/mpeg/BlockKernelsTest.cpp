// The SSE2 block kernels against their portable forms, over every case they branch on.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "sources/mpeg/BlockKernels.h"

namespace quillon::mpeg::kernels {
namespace {

// Random samples, and only the extremes, where rounding and saturation could part the two forms.
void fillSamples(std::vector<uint8_t>& v, bool extremes, std::mt19937& rng) {
  for (uint8_t& b : v) b = extremes ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng());
}

// The reference area is exactly as large as an N×N block at offsets (hx, hy) reads, and the
// destination as large as it writes, so the sanitizer build sees any read or write beyond.
template <int N, bool Average>
void checkMotion(std::mt19937& rng) {
  constexpr int kStrides[] = {N, N + 1, 3 * N};
  for (int stride : kStrides)
    for (int hx = 0; hx < 2; ++hx)
      for (int hy = 0; hy < 2; ++hy)
        for (bool extremes : {false, true}) {
          std::vector<uint8_t> ref(static_cast<size_t>((N - 1 + hy) * stride + N + hx));
          std::vector<uint8_t> portable(static_cast<size_t>((N - 1) * stride + N));
          fillSamples(ref, extremes, rng);
          fillSamples(portable, extremes, rng);
          std::vector<uint8_t> simd = portable;
          motionBlockPortable<N, Average>(portable.data(), stride, ref.data(), stride, hx, hy);
          motionBlock<N, Average>(simd.data(), stride, ref.data(), stride, hx, hy);
          EXPECT_EQ(simd, portable) << N << "×" << N << (Average ? " averaged" : "") << ", stride " << stride
                                    << ", hx " << hx << ", hy " << hy << (extremes ? ", extremes" : "");
        }
}

// Two references at every pair of offsets, each area exactly as large as its block reads.
template <int N>
void checkPair(std::mt19937& rng) {
  constexpr int kStrides[] = {N, N + 1, 3 * N};
  for (int stride : kStrides)
    for (int offsets = 0; offsets < 16; ++offsets)
      for (bool extremes : {false, true}) {
        const int hxA = offsets & 1, hyA = offsets >> 1 & 1, hxB = offsets >> 2 & 1, hyB = offsets >> 3;
        std::vector<uint8_t> refA(static_cast<size_t>((N - 1 + hyA) * stride + N + hxA));
        std::vector<uint8_t> refB(static_cast<size_t>((N - 1 + hyB) * stride + N + hxB));
        std::vector<uint8_t> portable(static_cast<size_t>((N - 1) * stride + N));
        fillSamples(refA, extremes, rng);
        fillSamples(refB, extremes, rng);
        fillSamples(portable, extremes, rng);
        std::vector<uint8_t> simd = portable;
        motionPairPortable<N>(portable.data(), stride, refA.data(), hxA, hyA, refB.data(), hxB, hyB, stride);
        motionPair<N>(simd.data(), stride, refA.data(), hxA, hyA, refB.data(), hxB, hyB, stride);
        EXPECT_EQ(simd, portable) << N << "×" << N << " pair, stride " << stride << ", offsets " << offsets
                                  << (extremes ? ", extremes" : "");
      }
}

TEST(BlockKernels, MotionCompensationMatchesPortable) {
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    checkMotion<16, false>(rng);
    checkMotion<16, true>(rng);
    checkMotion<8, false>(rng);
    checkMotion<8, true>(rng);
    checkPair<16>(rng);
    checkPair<8>(rng);
  }
}

TEST(BlockKernels, BlockPlacementMatchesPortable) {
  std::mt19937 rng(5);
  constexpr int kStride = 11;  // odd, so no row is aligned
  for (int round = 0; round < 200; ++round) {
    const bool extremes = round % 2 == 1;
    std::vector<uint8_t> portable(7 * kStride + 8);
    fillSamples(portable, extremes, rng);
    // Samples over the whole range the inverse DCT can give.
    alignas(16) int16_t block[64];
    for (int16_t& v : block)
      v = static_cast<int16_t>(extremes ? ((rng() & 1) ? 255 : -256) : static_cast<int>(rng() % 512) - 256);
    std::vector<uint8_t> simd = portable;
    putBlockPortable(portable.data(), kStride, block);
    putBlock(simd.data(), kStride, block);
    ASSERT_EQ(simd, portable) << "putBlock, round " << round;
    addBlockPortable(portable.data(), kStride, block);
    addBlock(simd.data(), kStride, block);
    ASSERT_EQ(simd, portable) << "addBlock, round " << round;
  }
  for (int value = -256; value <= 255; ++value) {
    std::vector<uint8_t> portable(7 * kStride + 8);
    fillSamples(portable, value % 2 != 0, rng);
    std::vector<uint8_t> simd = portable;
    addFlatPortable(portable.data(), kStride, value);
    addFlat(simd.data(), kStride, value);
    ASSERT_EQ(simd, portable) << "addFlat, value " << value;
    putFlatPortable(portable.data(), kStride, value);
    putFlat(simd.data(), kStride, value);
    ASSERT_EQ(simd, portable) << "putFlat, value " << value;
  }
}

}  // namespace
}  // namespace quillon::mpeg::kernels
