#include "sources/mpeg/Idct.h"

namespace quillon::mpeg {
namespace {

// Loeffler–Ligtenberg–Moschytz factorisation: 12 multiplications per 8 points. The constants
// carry 15 fraction bits and the row pass keeps 5 more bits than it needs; 64-bit sums keep
// every input the syntax allows (±2048 per coefficient) free of overflow.
constexpr int kConstBits = 15;
constexpr int kPass1Bits = 5;

constexpr int64_t fix(double x) { return static_cast<int64_t>(x * (1 << kConstBits) + 0.5); }
constexpr int64_t k0_298631336 = fix(0.298631336);
constexpr int64_t k0_390180644 = fix(0.390180644);
constexpr int64_t k0_541196100 = fix(0.541196100);
constexpr int64_t k0_765366865 = fix(0.765366865);
constexpr int64_t k0_899976223 = fix(0.899976223);
constexpr int64_t k1_175875602 = fix(1.175875602);
constexpr int64_t k1_501321110 = fix(1.501321110);
constexpr int64_t k1_847759065 = fix(1.847759065);
constexpr int64_t k1_961570560 = fix(1.961570560);
constexpr int64_t k2_053119869 = fix(2.053119869);
constexpr int64_t k2_562915447 = fix(2.562915447);
constexpr int64_t k3_072711026 = fix(3.072711026);

constexpr int64_t descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// One 8-point pass over in[0], in[s], ..., in[7s]; results are scaled by 2^kConstBits·√8.
template <typename In>
inline void pass(const In* in, int s, int64_t out[8]) {
  int64_t z2 = in[2 * s], z3 = in[6 * s];
  int64_t z1 = (z2 + z3) * k0_541196100;
  int64_t tmp2 = z1 - z3 * k1_847759065;
  int64_t tmp3 = z1 + z2 * k0_765366865;
  int64_t tmp0 = (static_cast<int64_t>(in[0]) + in[4 * s]) * (int64_t{1} << kConstBits);
  int64_t tmp1 = (static_cast<int64_t>(in[0]) - in[4 * s]) * (int64_t{1} << kConstBits);
  int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  int64_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

  int64_t o0 = in[7 * s], o1 = in[5 * s], o2 = in[3 * s], o3 = in[1 * s];
  int64_t a1 = o0 + o3, a2 = o1 + o2, a3 = o0 + o2, a4 = o1 + o3;
  int64_t z5 = (a3 + a4) * k1_175875602;
  o0 *= k0_298631336;
  o1 *= k2_053119869;
  o2 *= k3_072711026;
  o3 *= k1_501321110;
  a1 *= -k0_899976223;
  a2 *= -k2_562915447;
  a3 = a3 * -k1_961570560 + z5;
  a4 = a4 * -k0_390180644 + z5;
  o0 += a1 + a3;
  o1 += a2 + a4;
  o2 += a2 + a3;
  o3 += a1 + a4;

  out[0] = tmp10 + o3;
  out[7] = tmp10 - o3;
  out[1] = tmp11 + o2;
  out[6] = tmp11 - o2;
  out[2] = tmp12 + o1;
  out[5] = tmp12 - o1;
  out[3] = tmp13 + o0;
  out[4] = tmp13 - o0;
}

}  // namespace

void inverseDct(int16_t block[64]) {
  int32_t work[64];
  int64_t out[8];
  for (int r = 0; r < 8; ++r) {
    const int16_t* in = block + 8 * r;
    int32_t* w = work + 8 * r;
    if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
      // A row of DC alone is flat: common enough to be worth the test.
      int32_t dc = in[0] * (1 << kPass1Bits);
      for (int i = 0; i < 8; ++i) w[i] = dc;
      continue;
    }
    pass(in, 1, out);
    for (int i = 0; i < 8; ++i) w[i] = static_cast<int32_t>(descale(out[i], kConstBits - kPass1Bits));
  }
  for (int c = 0; c < 8; ++c) {
    pass(work + c, 8, out);
    for (int i = 0; i < 8; ++i) {
      int64_t v = descale(out[i], kConstBits + kPass1Bits + 3);
      v = v < -256 ? -256 : v > 255 ? 255 : v;
      block[c + 8 * i] = static_cast<int16_t>(v);
    }
  }
}

}  // namespace quillon::mpeg
