#include "sources/mpeg/Idct.h"

namespace quillon::mpeg {
namespace {

// Loeffler–Ligtenberg–Moschytz factorisation: 12 multiplications per 8 points, constants with
// 13 fraction bits, 2 extra bits kept between the passes. The column pass runs on all eight
// columns at once in 32-bit lanes; it computes in unsigned arithmetic, whose wrap-around is
// defined, because coefficient blocks no encoder makes (but a damaged stream can hold) may
// exceed 32 bits there. Valid blocks never do, and the output is clamped either way.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

constexpr int32_t fix(double x) { return static_cast<int32_t>(x * (1 << kConstBits) + 0.5); }
constexpr int32_t k0_298631336 = fix(0.298631336);
constexpr int32_t k0_390180644 = fix(0.390180644);
constexpr int32_t k0_541196100 = fix(0.541196100);
constexpr int32_t k0_765366865 = fix(0.765366865);
constexpr int32_t k0_899976223 = fix(0.899976223);
constexpr int32_t k1_175875602 = fix(1.175875602);
constexpr int32_t k1_501321110 = fix(1.501321110);
constexpr int32_t k1_847759065 = fix(1.847759065);
constexpr int32_t k1_961570560 = fix(1.961570560);
constexpr int32_t k2_053119869 = fix(2.053119869);
constexpr int32_t k2_562915447 = fix(2.562915447);
constexpr int32_t k3_072711026 = fix(3.072711026);

// One 8-point pass: in[k·s] → out[k·s], scaled by 2^kConstBits·√8. T is the arithmetic type.
template <typename T>
inline void pass(T i0, T i1, T i2, T i3, T i4, T i5, T i6, T i7, T out[8]) {
  T z1 = (i2 + i6) * T(k0_541196100);
  T tmp2 = z1 - i6 * T(k1_847759065);
  T tmp3 = z1 + i2 * T(k0_765366865);
  T tmp0 = (i0 + i4) * T(1 << kConstBits);
  T tmp1 = (i0 - i4) * T(1 << kConstBits);
  T tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  T tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

  T a1 = i7 + i1, a2 = i5 + i3, a3 = i7 + i3, a4 = i5 + i1;
  T z5 = (a3 + a4) * T(k1_175875602);
  T o0 = i7 * T(k0_298631336);
  T o1 = i5 * T(k2_053119869);
  T o2 = i3 * T(k3_072711026);
  T o3 = i1 * T(k1_501321110);
  a1 = a1 * T(-k0_899976223);
  a2 = a2 * T(-k2_562915447);
  a3 = a3 * T(-k1_961570560) + z5;
  a4 = a4 * T(-k0_390180644) + z5;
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

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUILLON_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUILLON_VECTOR_CLONES
#endif

// With UpperHalf the rows 4 to 7 of the work block are known to be zero, which drops a third of
// the column arithmetic for the many blocks whose coefficients are all of low vertical frequency.
template <bool UpperHalf>
QUILLON_VECTOR_CLONES void columns(const int32_t* __restrict work, int16_t* __restrict block) {
  constexpr int kShift = kConstBits + kPass1Bits + 3;
  uint32_t out[8][8];
  for (int c = 0; c < 8; ++c) {
    uint32_t o[8];
    if (UpperHalf)
      pass<uint32_t>(work[c], work[8 + c], work[16 + c], work[24 + c], 0, 0, 0, 0, o);
    else
      pass<uint32_t>(work[c], work[8 + c], work[16 + c], work[24 + c], work[32 + c], work[40 + c],
                     work[48 + c], work[56 + c], o);
    for (int i = 0; i < 8; ++i) out[i][c] = o[i];
  }
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 8; ++c) {
      int32_t v = static_cast<int32_t>(out[i][c] + (1u << (kShift - 1))) >> kShift;
      block[8 * i + c] = static_cast<int16_t>(v < -256 ? -256 : v > 255 ? 255 : v);
    }
}

}  // namespace

void inverseDct(int16_t block[64], int rows) {
  int32_t work[64];
  for (int r = 0; r < rows; ++r) {
    const int16_t* in = block + 8 * r;
    int32_t* w = work + 8 * r;
    if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
      // A row of DC alone (or of nothing) is flat: the common case in coded blocks.
      int32_t dc = in[0] * (1 << kPass1Bits);
      for (int i = 0; i < 8; ++i) w[i] = dc;
      continue;
    }
    // Rows stay within 32 bits for every input the syntax allows (±2048).
    int32_t o[8];
    pass<int32_t>(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], o);
    constexpr int kShift = kConstBits - kPass1Bits;
    for (int i = 0; i < 8; ++i) w[i] = (o[i] + (1 << (kShift - 1))) >> kShift;
  }
  const int used = rows <= 4 ? 4 : 8;
  for (int r = rows; r < used; ++r)
    for (int i = 0; i < 8; ++i) work[8 * r + i] = 0;
  if (used == 4)
    columns<true>(work, block);
  else
    columns<false>(work, block);
}

}  // namespace quillon::mpeg
