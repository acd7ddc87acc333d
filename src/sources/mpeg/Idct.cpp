#include "sources/mpeg/Idct.h"

#ifdef QUILLON_MPEG_AVX2_IDCT
#include <immintrin.h>
#endif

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
constexpr void pass(T i0, T i1, T i2, T i3, T i4, T i5, T i6, T i7, T out[8]) {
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

void inverseDctPortable(int16_t block[64], int rows) {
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

#ifdef QUILLON_MPEG_AVX2_IDCT

namespace {

#define QUILLON_AVX2 __attribute__((target("avx2")))

// The row pass is linear with integer weights, so it is a matrix product: out[n] = Σ in[k]·M[n][k],
// equal to the factorised pass in every bit (for coefficients within ±2048 both are exact).
// Every weight fits in 16 bits, which lets pmaddwd form two products and their sum at once.
// M[n][k] is the pass applied to the unit vector e_k.
struct RowMatrix {
  int32_t m[8][8];
};

constexpr RowMatrix kRowMatrix = [] {
  RowMatrix r{};
  for (int k = 0; k < 8; ++k) {
    int32_t in[8] = {}, out[8] = {};
    in[k] = 1;
    pass<int32_t>(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], out);
    for (int n = 0; n < 8; ++n) r.m[n][k] = out[n];
  }
  return r;
}();

static_assert([] {
  for (const auto& row : kRowMatrix.m)
    for (int32_t v : row)
      if (v < -32768 || v > 32767) return false;
  return true;
}());

// For each pair of coefficients k, k + 1 (k even) and each half of the outputs, the weights in
// the order pmaddwd pairs them with a broadcast (in[k], in[k + 1]): M[n][k], M[n][k + 1] for the
// four outputs n of the half, repeated in both lanes.
struct alignas(32) PairWeights {
  int16_t w[2][4][16];  // [half][k / 2][lane · 8 + 2 · (n − 4 · half) + (0 or 1)]
};

constexpr PairWeights kPairWeights = [] {
  PairWeights p{};
  for (int half = 0; half < 2; ++half)
    for (int pair = 0; pair < 4; ++pair)
      for (int lane = 0; lane < 2; ++lane)
        for (int n = 0; n < 4; ++n)
          for (int j = 0; j < 2; ++j)
            p.w[half][pair][8 * lane + 2 * n + j] =
                static_cast<int16_t>(kRowMatrix.m[4 * half + n][2 * pair + j]);
  return p;
}();

QUILLON_AVX2 inline __m256i weights(int half, int pair) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairWeights.w[half][pair]));
}

// Rows r and r + 1 (the two lanes of `in`) through the row pass into two rows of 32-bit lanes.
QUILLON_AVX2 inline void rowPair(__m256i in, const __m256i (&lo)[4], const __m256i (&hi)[4], __m256i& first,
                                 __m256i& second) {
  constexpr int kShift = kConstBits - kPass1Bits;
  const __m256i p01 = _mm256_shuffle_epi32(in, 0x00), p23 = _mm256_shuffle_epi32(in, 0x55);
  const __m256i p45 = _mm256_shuffle_epi32(in, 0xAA), p67 = _mm256_shuffle_epi32(in, 0xFF);
  const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
  __m256i a =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(p01, lo[0]), _mm256_madd_epi16(p23, lo[1])),
                       _mm256_add_epi32(_mm256_madd_epi16(p45, lo[2]), _mm256_madd_epi16(p67, lo[3])));
  __m256i b =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(p01, hi[0]), _mm256_madd_epi16(p23, hi[1])),
                       _mm256_add_epi32(_mm256_madd_epi16(p45, hi[2]), _mm256_madd_epi16(p67, hi[3])));
  a = _mm256_srai_epi32(_mm256_add_epi32(a, round), kShift);  // outputs 0–3 of both rows
  b = _mm256_srai_epi32(_mm256_add_epi32(b, round), kShift);  // outputs 4–7
  first = _mm256_permute2x128_si256(a, b, 0x20);
  second = _mm256_permute2x128_si256(a, b, 0x31);
}

// Lambdas would not inherit the target attribute, hence these.
QUILLON_AVX2 inline __m256i mul(__m256i a, int32_t k) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(k)); }
QUILLON_AVX2 inline __m256i add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
QUILLON_AVX2 inline __m256i sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }

// Rounds, shifts and clamps two output rows, and stores them with one store; packssdw
// interleaves the lanes, vpermq puts them back in order. Its saturation to 16 bits comes before
// the clamp to −256..255, which it cannot change.
QUILLON_AVX2 inline void storeRows(int16_t* out, __m256i x, __m256i y) {
  constexpr int kShift = kConstBits + kPass1Bits + 3;
  const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
  x = _mm256_srai_epi32(add(x, round), kShift);
  y = _mm256_srai_epi32(add(y, round), kShift);
  __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(x, y), 0xD8);
  packed = _mm256_min_epi16(_mm256_max_epi16(packed, _mm256_set1_epi16(-256)), _mm256_set1_epi16(255));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
}

// The column pass on all eight columns at once, as the portable one: the same operations in
// 32-bit lanes, whose adds and vpmulld wrap exactly as its unsigned arithmetic does. Rows from
// Rows on are zero; the compiler drops the arithmetic on them.
template <int Rows>
QUILLON_AVX2 inline void columnsAvx2(const __m256i (&w)[8], int16_t* block) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i i0 = Rows > 0 ? w[0] : zero, i1 = Rows > 1 ? w[1] : zero;
  const __m256i i2 = Rows > 2 ? w[2] : zero, i3 = Rows > 3 ? w[3] : zero;
  const __m256i i4 = Rows > 4 ? w[4] : zero, i5 = Rows > 5 ? w[5] : zero;
  const __m256i i6 = Rows > 6 ? w[6] : zero, i7 = Rows > 7 ? w[7] : zero;

  __m256i z1 = mul(add(i2, i6), k0_541196100);
  __m256i tmp2 = sub(z1, mul(i6, k1_847759065));
  __m256i tmp3 = add(z1, mul(i2, k0_765366865));
  __m256i tmp0 = _mm256_slli_epi32(add(i0, i4), kConstBits);
  __m256i tmp1 = _mm256_slli_epi32(sub(i0, i4), kConstBits);
  __m256i tmp10 = add(tmp0, tmp3), tmp13 = sub(tmp0, tmp3);
  __m256i tmp11 = add(tmp1, tmp2), tmp12 = sub(tmp1, tmp2);

  __m256i a1 = add(i7, i1), a2 = add(i5, i3), a3 = add(i7, i3), a4 = add(i5, i1);
  __m256i z5 = mul(add(a3, a4), k1_175875602);
  __m256i o0 = mul(i7, k0_298631336);
  __m256i o1 = mul(i5, k2_053119869);
  __m256i o2 = mul(i3, k3_072711026);
  __m256i o3 = mul(i1, k1_501321110);
  a1 = mul(a1, -k0_899976223);
  a2 = mul(a2, -k2_562915447);
  a3 = add(mul(a3, -k1_961570560), z5);
  a4 = add(mul(a4, -k0_390180644), z5);
  o0 = add(o0, add(a1, a3));
  o1 = add(o1, add(a2, a4));
  o2 = add(o2, add(a2, a3));
  o3 = add(o3, add(a1, a4));

  storeRows(block, add(tmp10, o3), add(tmp11, o2));
  storeRows(block + 16, add(tmp12, o1), add(tmp13, o0));
  storeRows(block + 32, sub(tmp13, o0), sub(tmp12, o1));
  storeRows(block + 48, sub(tmp11, o2), sub(tmp10, o3));
}

// The whole transform for a block whose rows from Rows on are zero (and are not read as
// coefficients, whatever they hold). Most coded blocks have few rows, and the fewer there are,
// the more of the work drops out.
template <int Rows>
QUILLON_AVX2 void transformAvx2(int16_t* block) {
  const __m256i lo[4] = {weights(0, 0), weights(0, 1), weights(0, 2), weights(0, 3)};
  const __m256i hi[4] = {weights(1, 0), weights(1, 1), weights(1, 2), weights(1, 3)};
  const __m256i zero = _mm256_setzero_si256();
  __m256i w[8];
  for (int p = 0; p < 4; ++p) {
    if (2 * p < Rows) {
      rowPair(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 16 * p)), lo, hi, w[2 * p],
              w[2 * p + 1]);
      if (2 * p + 1 >= Rows) w[2 * p + 1] = zero;
    } else {
      w[2 * p] = w[2 * p + 1] = zero;
    }
  }
  columnsAvx2<Rows>(w, block);
}

const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace

QUILLON_AVX2 void inverseDctAvx2(int16_t block[64], int rows) {
  switch (rows) {
    case 0:
      return transformAvx2<0>(block);
    case 1:
      return transformAvx2<1>(block);
    case 2:
      return transformAvx2<2>(block);
    case 3:
      return transformAvx2<3>(block);
    case 4:
      return transformAvx2<4>(block);
    case 5:
      return transformAvx2<5>(block);
    case 6:
      return transformAvx2<6>(block);
    case 7:
      return transformAvx2<7>(block);
    default:
      return transformAvx2<8>(block);
  }
}

bool idctHasAvx2() { return kHasAvx2; }

void inverseDct(int16_t block[64], int rows) {
  if (kHasAvx2) return inverseDctAvx2(block, rows);
  inverseDctPortable(block, rows);
}

#else

void inverseDct(int16_t block[64], int rows) { inverseDctPortable(block, rows); }

#endif

}  // namespace quillon::mpeg
