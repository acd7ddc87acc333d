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

TEST(BlockKernels, MotionCompensationMatchesPortable) {
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    checkMotion<16, false>(rng);
    checkMotion<16, true>(rng);
    checkMotion<8, false>(rng);
    checkMotion<8, true>(rng);
  }
}

}  // namespace
}  // namespace quillon::mpeg::kernels
