#include "sources/mpeg/ColourRows.h"

#ifdef QUILLON_MPEG_AVX2_ROWS

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

// Only the functions marked here use AVX2; the rest of the program keeps to the baseline, and
// bestPath() decides at run time whether these run at all.
#define QUILLON_AVX2 __attribute__((target("avx2")))

namespace quillon::mpeg::colour_rows {
namespace {

// Every filter sum and matrix term below is bounded well inside its lane, so the saturating
// instructions (maddubs, packs) never saturate except where they are the clip: the final packus,
// and the one adds in widen32.

// A pair of signed byte coefficients for maddubs: `a` weighs the even byte, `b` the odd one.
QUILLON_AVX2 inline __m256i bytePair(int a, int b) {
  return _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>((b & 0xff) << 8 | (a & 0xff))));
}

// A pair of 16-bit coefficients for madd.
QUILLON_AVX2 inline __m256i wordPair(int a, int b) {
  return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(b & 0xffff) << 16 | (a & 0xffff)));
}

QUILLON_AVX2 inline __m256i load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

QUILLON_AVX2 inline void store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// 32 samples of the vertical filter.
QUILLON_AVX2 inline __m256i upsample32(const uint8_t* const taps[6], int i) {
  const __m256i r0 = load(taps[0] + i), r1 = load(taps[1] + i), r2 = load(taps[2] + i);
  const __m256i r3 = load(taps[3] + i), r4 = load(taps[4] + i), r5 = load(taps[5] + i);
  const __m256i k01 = bytePair(3, -16), k23 = bytePair(67, -29), k45 = bytePair(-32, 7);
  const __m256i half = _mm256_set1_epi16(128), zero = _mm256_setzero_si256();
  __m256i lo = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(r0, r1), k01),
                                _mm256_maddubs_epi16(_mm256_unpacklo_epi8(r2, r3), k23));
  __m256i hi = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(r0, r1), k01),
                                _mm256_maddubs_epi16(_mm256_unpackhi_epi8(r2, r3), k23));
  lo = _mm256_add_epi16(lo, _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(r4, r5), k45), half));
  hi = _mm256_add_epi16(hi, _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(r4, r5), k45), half));
  lo = _mm256_add_epi16(_mm256_unpacklo_epi8(r3, zero), _mm256_srai_epi16(lo, 8));
  hi = _mm256_add_epi16(_mm256_unpackhi_epi8(r3, zero), _mm256_srai_epi16(hi, 8));
  return _mm256_packus_epi16(lo, hi);
}

// pshufb patterns, the same in both lanes. kPairs[m] pairs byte t + m with byte t + m + 1 for
// t = 0 … 7; kCentre puts byte t + 3 in the high byte of a 16-bit lane.
using Pattern = std::array<uint8_t, 16>;

constexpr std::array<Pattern, 6> kPairs = [] {
  std::array<Pattern, 6> p{};
  for (int m = 0; m < 6; ++m)
    for (int t = 0; t < 8; ++t) {
      p[m][2 * t] = static_cast<uint8_t>(t + m);
      p[m][2 * t + 1] = static_cast<uint8_t>(t + m + 1);
    }
  return p;
}();

constexpr Pattern kCentre = [] {
  Pattern p{};
  for (int t = 0; t < 8; ++t) {
    p[2 * t] = 0x80;
    p[2 * t + 1] = static_cast<uint8_t>(t + 3);
  }
  return p;
}();

// Of the 48 bytes of triples that 16 pixels make, byte b of each 16 holds channel (k + b) mod 3
// in the k-th 16, so each channel owns every byte position exactly once across the three.
// kSpread[ch] moves each sample of channel ch to the position it takes there, and
// kPick[k][c] marks the positions of the k-th 16 that take channel c (1 or 2; the rest take 0).
constexpr std::array<Pattern, 3> kSpread = [] {
  std::array<Pattern, 3> p{};
  for (int ch = 0; ch < 3; ++ch)
    for (int b = 0; b < 16; ++b) {
      const int k = ((ch - b) % 3 + 3) % 3;
      p[ch][b] = static_cast<uint8_t>((16 * k + b) / 3);
    }
  return p;
}();

constexpr std::array<std::array<Pattern, 2>, 3> kPick = [] {
  std::array<std::array<Pattern, 2>, 3> p{};
  for (int k = 0; k < 3; ++k)
    for (int c = 1; c <= 2; ++c)
      for (int b = 0; b < 16; ++b) p[k][c - 1][b] = (k + b) % 3 == c ? 0xff : 0;
  return p;
}();

QUILLON_AVX2 inline __m256i pattern(const Pattern& p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.data())));
}

struct WidenTables {
  __m256i pairs[6];
  __m256i centre;
};

// The horizontal filter for half samples s[0] … s[15]: the 4:4:4 chroma of 32 pixels, clipped
// and less 128, as 16-bit lanes. `a` holds pixels 0–7 and 16–23, `b` pixels 8–15 and 24–31, the
// order in which unpacking luma bytes against zero delivers them.
QUILLON_AVX2 inline void widen32(const uint8_t* s, const WidenTables& w, __m256i& a, __m256i& b) {
  // Lane 0 gets s[−3] … s[12] for outputs 0–7, lane 1 s[5] … s[20] for outputs 8–15.
  const __m256i v = _mm256_permute4x64_epi64(load(s - 3), 0x94);
  const __m256i p0 = _mm256_shuffle_epi8(v, w.pairs[0]), p1 = _mm256_shuffle_epi8(v, w.pairs[1]);
  const __m256i p2 = _mm256_shuffle_epi8(v, w.pairs[2]), p3 = _mm256_shuffle_epi8(v, w.pairs[3]);
  const __m256i p4 = _mm256_shuffle_epi8(v, w.pairs[4]), p5 = _mm256_shuffle_epi8(v, w.pairs[5]);
  const __m256i half = _mm256_set1_epi16(128);
  __m256i e = _mm256_add_epi16(_mm256_maddubs_epi16(p0, bytePair(5, -21)),
                               _mm256_maddubs_epi16(p2, bytePair(70, -28)));
  e = _mm256_add_epi16(e, _mm256_add_epi16(_mm256_maddubs_epi16(p4, bytePair(-37, 11)), half));
  __m256i o = _mm256_add_epi16(_mm256_maddubs_epi16(p1, bytePair(11, -37)),
                               _mm256_maddubs_epi16(p3, bytePair(-28, 70)));
  o = _mm256_add_epi16(o, _mm256_add_epi16(_mm256_maddubs_epi16(p5, bytePair(-21, 5)), half));
  // clip(s + (x >> 8)) − 128 = clamp((256·(s − 128) + x) >> 8, −128, 127). The byte s ^ 0x80 is
  // s − 128 as a signed byte, so placing it in the high byte of a lane gives 256·(s − 128). The
  // sum is the only one here that can leave 16 bits, and it saturates at the 16-bit limits, whose
  // shifts are −128 and 127: the clamp comes with it.
  const __m256i centre = _mm256_shuffle_epi8(_mm256_xor_si256(v, _mm256_set1_epi8(-128)), w.centre);
  e = _mm256_srai_epi16(_mm256_adds_epi16(e, centre), 8);
  o = _mm256_srai_epi16(_mm256_adds_epi16(o, centre), 8);
  a = _mm256_unpacklo_epi16(e, o);
  b = _mm256_unpackhi_epi16(e, o);
}

// The matrix split for madd: each coefficient c = 65536·h + l with l in 16 bits, so that
// (Σ c·v + 32768) >> 16 = ((Σ l·v + 32768) >> 16) + Σ h·v exactly. Every matrix has the same h:
// 1 for luma, 2 for blue's Cb and red's Cr, −1 for green's Cr, 0 otherwise.
constexpr bool splits(const Matrix& m) {
  auto inWord = [](int l) { return l >= -32768 && l <= 32767; };
  return inWord(kLumaGain - 65536) && inWord(m.cbu - 131072) && inWord(m.crv - 131072) && inWord(-m.cgu) &&
         inWord(65536 - m.cgv);
}
static_assert(splits(matrixFor(0)) && splits(matrixFor(4)) && splits(matrixFor(7)) && splits(matrixFor(5)));

struct MatrixWords {
  __m256i luma;              // against (Y − 16, 128): the luma term and the rounding
  __m256i blue, green, red;  // against (Cb − 128, Cr − 128)
};

QUILLON_AVX2 MatrixWords matrixWords(const Matrix& m) {
  return {wordPair(kLumaGain - 65536, 256), wordPair(m.cbu - 131072, 0), wordPair(-m.cgu, 65536 - m.cgv),
          wordPair(0, m.crv - 131072)};
}

// One channel of 16 pixels from their luma term halves and chroma pairs, before the h terms.
QUILLON_AVX2 inline __m256i channel(__m256i y0, __m256i y1, __m256i c0, __m256i c1, __m256i k) {
  const __m256i s0 = _mm256_srai_epi32(_mm256_add_epi32(y0, _mm256_madd_epi16(c0, k)), 16);
  const __m256i s1 = _mm256_srai_epi32(_mm256_add_epi32(y1, _mm256_madd_epi16(c1, k)), 16);
  return _mm256_packs_epi32(s0, s1);
}

struct Bgr16 {
  __m256i blue, green, red;
};

// 16 pixels in the lane order of widen32's halves.
QUILLON_AVX2 inline Bgr16 colour16(__m256i y, __m256i cb, __m256i cr, const MatrixWords& k) {
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i y0 = _mm256_madd_epi16(_mm256_unpacklo_epi16(y, half), k.luma);
  const __m256i y1 = _mm256_madd_epi16(_mm256_unpackhi_epi16(y, half), k.luma);
  const __m256i c0 = _mm256_unpacklo_epi16(cb, cr), c1 = _mm256_unpackhi_epi16(cb, cr);
  Bgr16 p;
  p.blue = _mm256_add_epi16(_mm256_add_epi16(channel(y0, y1, c0, c1, k.blue), y), _mm256_add_epi16(cb, cb));
  p.green = _mm256_sub_epi16(_mm256_add_epi16(channel(y0, y1, c0, c1, k.green), y), cr);
  p.red = _mm256_add_epi16(_mm256_add_epi16(channel(y0, y1, c0, c1, k.red), y), _mm256_add_epi16(cr, cr));
  return p;
}

struct InterleaveTables {
  __m256i spread[3];   // [channel]
  __m256i pick[3][2];  // [third][channel − 1]
};

struct BgrTables {
  WidenTables widen;
  InterleaveTables interleave;
  MatrixWords matrix;
};

// 32 pixels, 96 bytes. `luma` and the half rows must be readable for the whole block.
QUILLON_AVX2 inline void bgr32(const uint8_t* luma, const uint8_t* cbHalf, const uint8_t* crHalf,
                               const BgrTables& t, uint8_t* out) {
  __m256i cbA, cbB, crA, crB;
  widen32(cbHalf, t.widen, cbA, cbB);
  widen32(crHalf, t.widen, crA, crB);
  const __m256i y = load(luma), zero = _mm256_setzero_si256(), sixteen = _mm256_set1_epi16(16);
  const __m256i yA = _mm256_sub_epi16(_mm256_unpacklo_epi8(y, zero), sixteen);
  const __m256i yB = _mm256_sub_epi16(_mm256_unpackhi_epi8(y, zero), sixteen);
  const Bgr16 a = colour16(yA, cbA, crA, t.matrix), b = colour16(yB, cbB, crB, t.matrix);
  // Back in pixel order: lane 0 pixels 0–15, lane 1 pixels 16–31.
  const __m256i ch[3] = {_mm256_packus_epi16(a.blue, b.blue), _mm256_packus_epi16(a.green, b.green),
                         _mm256_packus_epi16(a.red, b.red)};
  __m256i spread[3], third[3];
  for (int c = 0; c < 3; ++c) spread[c] = _mm256_shuffle_epi8(ch[c], t.interleave.spread[c]);
  for (int k = 0; k < 3; ++k)
    third[k] = _mm256_blendv_epi8(_mm256_blendv_epi8(spread[0], spread[1], t.interleave.pick[k][0]),
                                  spread[2], t.interleave.pick[k][1]);
  // Each lane made its own 48 bytes; put them in memory order.
  store(out, _mm256_permute2x128_si256(third[0], third[1], 0x20));
  store(out + 32, _mm256_permute2x128_si256(third[2], third[0], 0x30));
  store(out + 64, _mm256_permute2x128_si256(third[1], third[2], 0x31));
}

}  // namespace

QUILLON_AVX2 void upsampleRowAvx2(const uint8_t* const taps[6], int halfWidth, uint8_t* out) {
  if (halfWidth < 32) {
    alignas(32) uint8_t rows[6][32] = {};
    const uint8_t* local[6];
    for (int k = 0; k < 6; ++k) {
      std::memcpy(rows[k], taps[k], static_cast<size_t>(std::max(halfWidth, 0)));
      local[k] = rows[k];
    }
    alignas(32) uint8_t result[32];
    store(result, upsample32(local, 0));
    std::memcpy(out, result, static_cast<size_t>(std::max(halfWidth, 0)));
    return;
  }
  int i = 0;
  for (; i + 32 <= halfWidth; i += 32) store(out + i, upsample32(taps, i));
  // The last block overlaps the one before; it rewrites the same values.
  if (i < halfWidth) store(out + halfWidth - 32, upsample32(taps, halfWidth - 32));
}

QUILLON_AVX2 void bgrRowAvx2(const uint8_t* luma, const uint8_t* cbHalf, const uint8_t* crHalf, int width,
                             const Matrix& m, uint8_t* out) {
  BgrTables t;
  for (int k = 0; k < 6; ++k) t.widen.pairs[k] = pattern(kPairs[k]);
  t.widen.centre = pattern(kCentre);
  for (int c = 0; c < 3; ++c) t.interleave.spread[c] = pattern(kSpread[c]);
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 2; ++c) t.interleave.pick[k][c] = pattern(kPick[k][c]);
  t.matrix = matrixWords(m);
  int x = 0;
  for (; x + 32 <= width; x += 32) bgr32(luma + x, cbHalf + x / 2, crHalf + x / 2, t, out + 3 * x);
  if (x < width) {
    // The tail through buffers: the luma row may end right after its last pixel.
    alignas(32) uint8_t y[32] = {};
    alignas(32) uint8_t triples[96];
    std::memcpy(y, luma + x, static_cast<size_t>(width - x));
    bgr32(y, cbHalf + x / 2, crHalf + x / 2, t, triples);
    std::memcpy(out + 3 * x, triples, 3 * static_cast<size_t>(width - x));
  }
}

}  // namespace quillon::mpeg::colour_rows

#endif
