#include "convert/YccRows.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

// Only the functions marked here use AVX2; yccRowsAvailable() keeps everything else from calling
// them on a processor without it.
#define QUILLON_AVX2 __attribute__((target("avx2")))

namespace quillon {
namespace {

// libjpeg's weights in 16.16 fixed point. Luma rounds to nearest; the differences carry their
// offset of 128 and round down from one half less a unit, which is how libjpeg folds its rounding
// into its tables.
constexpr int kLumaRed = 19595, kLumaGreen = 38470, kLumaBlue = 7471;
constexpr int kBlueRed = -11059, kBlueGreen = -21709;
constexpr int kRedGreen = -27439, kRedBlue = -5329;
constexpr int kLumaRound = 1 << 15;
constexpr int kDifferenceOffset = (128 << 16) + (1 << 15) - 1;
// The weight of one half (blue in Cb, red in Cr) is 2^15 and does not fit a signed 16-bit madd
// factor, so it is a shift; luma's green, too large as well, is split into 2^14 and the rest.
constexpr int kHalfShift = 15;
constexpr int kGreenQuarter = 1 << 14;

using Pattern = std::array<uint8_t, 16>;

// kSpread[c][k] takes channel c of pixels 0–7 of 24 bytes into 16-bit lanes: byte 3i + c comes
// from the load at offset 0 (bytes 0–15) when k = 0 or from the one at offset 8 when k = 1.
constexpr std::array<std::array<Pattern, 2>, 3> kSpread = [] {
  std::array<std::array<Pattern, 2>, 3> p{};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 8; ++i) {
      const int at = 3 * i + c;
      p[c][0][2 * i] = at < 16 ? static_cast<uint8_t>(at) : uint8_t{0x80};
      p[c][1][2 * i] = at < 16 ? uint8_t{0x80} : static_cast<uint8_t>(at - 8);
      p[c][0][2 * i + 1] = p[c][1][2 * i + 1] = 0x80;
    }
  return p;
}();

QUILLON_AVX2 inline __m256i pattern(const Pattern& p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.data())));
}

// A pair of 16-bit factors for madd: `a` weighs the even word, `b` the odd one.
QUILLON_AVX2 inline __m256i wordPair(int a, int b) {
  return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(b & 0xffff) << 16 | (a & 0xffff)));
}

struct Tables {
  __m256i spread[3][2];
  __m256i lumaRedGreen, lumaBlueGreen;  // against (R, G) and (B, G)
  __m256i blueRedGreen, redBlueGreen;   // against (R, G) and (B, G)
};

QUILLON_AVX2 Tables makeTables() {
  Tables t;
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 2; ++k) t.spread[c][k] = pattern(kSpread[c][k]);
  t.lumaRedGreen = wordPair(kLumaRed, kLumaGreen - kGreenQuarter);
  t.lumaBlueGreen = wordPair(kLumaBlue, kGreenQuarter);
  t.blueRedGreen = wordPair(kBlueRed, kBlueGreen);
  t.redBlueGreen = wordPair(kRedBlue, kRedGreen);
  return t;
}

QUILLON_AVX2 inline __m256i channel(__m256i low, __m256i high, const Tables& t, int c) {
  return _mm256_or_si256(_mm256_shuffle_epi8(low, t.spread[c][0]), _mm256_shuffle_epi8(high, t.spread[c][1]));
}

// One colour difference of eight pixels: the madd of their channel pairs, the half-weighted
// channel, the offset, then the shift down.
QUILLON_AVX2 inline __m256i difference(__m256i pairs, __m256i factors, __m256i half) {
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(pairs, factors), half);
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kDifferenceOffset)), 16);
}

// 16 pixels of one row: their luma as 16-bit lanes in pixel order, and the blue and red
// differences of neighbouring pixels summed, eight 32-bit sums in pixel-pair order. R, G and B
// are the channels' byte positions within a pixel.
template <int R, int G, int B>
QUILLON_AVX2 inline void pixels16(const uint8_t* p, const Tables& t, __m256i& luma, __m256i& blueSums,
                                  __m256i& redSums) {
  // Lane 0 holds pixels 0–7, lane 1 pixels 8–15.
  const __m256i low =
      _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 24), reinterpret_cast<const __m128i*>(p));
  const __m256i high =
      _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 32), reinterpret_cast<const __m128i*>(p + 8));
  const __m256i r = channel(low, high, t, R), g = channel(low, high, t, G), b = channel(low, high, t, B);
  const __m256i rgLo = _mm256_unpacklo_epi16(r, g), rgHi = _mm256_unpackhi_epi16(r, g);
  const __m256i bgLo = _mm256_unpacklo_epi16(b, g), bgHi = _mm256_unpackhi_epi16(b, g);
  const __m256i round = _mm256_set1_epi32(kLumaRound);
  const __m256i yLo = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(rgLo, t.lumaRedGreen), _mm256_madd_epi16(bgLo, t.lumaBlueGreen)),
      round);
  const __m256i yHi = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(rgHi, t.lumaRedGreen), _mm256_madd_epi16(bgHi, t.lumaBlueGreen)),
      round);
  luma = _mm256_packs_epi32(_mm256_srli_epi32(yLo, 16), _mm256_srli_epi32(yHi, 16));

  const __m256i zero = _mm256_setzero_si256();
  const __m256i bLo = _mm256_slli_epi32(_mm256_unpacklo_epi16(b, zero), kHalfShift);
  const __m256i bHi = _mm256_slli_epi32(_mm256_unpackhi_epi16(b, zero), kHalfShift);
  const __m256i rLo = _mm256_slli_epi32(_mm256_unpacklo_epi16(r, zero), kHalfShift);
  const __m256i rHi = _mm256_slli_epi32(_mm256_unpackhi_epi16(r, zero), kHalfShift);
  // Unpacking left pixels 0–3 and 8–11 in the low halves, 4–7 and 12–15 in the high ones; hadd
  // sums neighbours and restores pixel order.
  blueSums = _mm256_hadd_epi32(difference(rgLo, t.blueRedGreen, bLo), difference(rgHi, t.blueRedGreen, bHi));
  redSums = _mm256_hadd_epi32(difference(bgLo, t.redBlueGreen, rLo), difference(bgHi, t.redBlueGreen, rHi));
}

// `groups` units of 16 pixels of both rows.
template <int R, int G, int B>
QUILLON_AVX2 void rowPairGroups(int groups, const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                                uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
  const Tables t = makeTables();
  // libjpeg's reduction rounds alternately with 1 and 2 so that halves do not all go one way.
  const __m256i bias = _mm256_setr_epi32(1, 2, 1, 2, 1, 2, 1, 2);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0);
  for (int k = 0; k < groups; ++k) {
    __m256i yTop, yBottom, blueTop, blueBottom, redTop, redBottom;
    pixels16<R, G, B>(top + 48 * k, t, yTop, blueTop, redTop);
    pixels16<R, G, B>(bottom + 48 * k, t, yBottom, blueBottom, redBottom);
    const __m256i lumaBytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(yTop, yBottom), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaTop + 16 * k), _mm256_castsi256_si128(lumaBytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaBottom + 16 * k), _mm256_extracti128_si256(lumaBytes, 1));
    const __m256i blue = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(blueTop, blueBottom), bias), 2);
    const __m256i red = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(redTop, redBottom), bias), 2);
    // Lane 0: blue 0–3, red 0–3; lane 1: blue 4–7, red 4–7. Gathered into blue 0–7, red 0–7.
    const __m256i words = _mm256_packs_epi32(blue, red);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
    const auto blueBytes = static_cast<uint64_t>(_mm256_extract_epi64(bytes, 0));
    const auto redBytes = static_cast<uint64_t>(_mm256_extract_epi64(bytes, 1));
    std::memcpy(cb + 8 * k, &blueBytes, 8);
    std::memcpy(cr + 8 * k, &redBytes, 8);
  }
}

template <int R, int G, int B>
void rowPair(int width, const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
             uint8_t* cb, uint8_t* cr) {
  const int whole = width / 16, rest = width - 16 * whole;
  rowPairGroups<R, G, B>(whole, top, bottom, lumaTop, lumaBottom, cb, cr);
  if (rest == 0) return;
  // The last pixels, padded with copies of the final one, so that the unit reads nothing past
  // the row.
  uint8_t padded[2][48];
  const uint8_t* rows[2] = {top + 48 * whole, bottom + 48 * whole};
  for (int k = 0; k < 2; ++k) {
    std::memcpy(padded[k], rows[k], 3 * static_cast<size_t>(rest));
    for (int i = rest; i < 16; ++i) std::memcpy(padded[k] + 3 * i, rows[k] + 3 * (rest - 1), 3);
  }
  rowPairGroups<R, G, B>(1, padded[0], padded[1], lumaTop + 16 * whole, lumaBottom + 16 * whole,
                         cb + 8 * whole, cr + 8 * whole);
}

}  // namespace

bool yccRowsAvailable() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

void yccRowPair(ChannelOrder order, int width, const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
  if (order == ChannelOrder::kBgr)
    rowPair<2, 1, 0>(width, top, bottom, lumaTop, lumaBottom, cb, cr);
  else
    rowPair<0, 1, 2>(width, top, bottom, lumaTop, lumaBottom, cb, cr);
}

}  // namespace quillon

#else

namespace quillon {

bool yccRowsAvailable() { return false; }

void yccRowPair(ChannelOrder, int, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*) {}

}  // namespace quillon

#endif
