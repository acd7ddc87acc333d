#pragma once

// The per-block pixel loops: motion compensation and the placing of decoded 8×8 blocks, in a
// portable form and, where the build has SSE2 (every x86-64 build), an SSE2 form. Both must give
// the same bytes; the tests hold them to it.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillon::mpeg::kernels {

// Copies (or averages into dst) an N×N block from ref at half-pel offsets hx, hy; rounding as
// in clause 2.4.4.2: halves and quarters to nearest, ties up.
template <int N, bool Average>
inline void motionBlockPortable(uint8_t* __restrict dst, int ds, const uint8_t* __restrict ref, int rs,
                                int hx, int hy) {
  auto put = [](uint8_t& d, int v) { d = static_cast<uint8_t>(Average ? (d + v + 1) >> 1 : v); };
  if (!hx && !hy) {
    for (int r = 0; r < N; ++r, dst += ds, ref += rs)
      for (int i = 0; i < N; ++i) put(dst[i], ref[i]);
  } else if (hx && !hy) {
    for (int r = 0; r < N; ++r, dst += ds, ref += rs)
      for (int i = 0; i < N; ++i) put(dst[i], (ref[i] + ref[i + 1] + 1) >> 1);
  } else if (!hx) {
    for (int r = 0; r < N; ++r, dst += ds, ref += rs)
      for (int i = 0; i < N; ++i) put(dst[i], (ref[i] + ref[i + rs] + 1) >> 1);
  } else {
    for (int r = 0; r < N; ++r, dst += ds, ref += rs)
      for (int i = 0; i < N; ++i) put(dst[i], (ref[i] + ref[i + 1] + ref[i + rs] + ref[i + rs + 1] + 2) >> 2);
  }
}

#if defined(__SSE2__)
// The same with SSE2. pavgb is (a + b + 1) >> 1 exactly, so the half-pel cases and the averaging
// of two predictions need no widening; only the quarter case sums in 16-bit lanes. Each load
// covers exactly the N (or N + 1) samples the portable loops read, so a block at the right or
// bottom edge of the last plane reads nothing beyond it.
namespace detail {
template <int N>
struct Rows;

template <>
struct Rows<16> {
  static __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

template <>
struct Rows<8> {
  static __m128i load(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
};
}  // namespace detail

template <int N, bool Average>
inline void motionBlock(uint8_t* __restrict dst, int ds, const uint8_t* __restrict ref, int rs, int hx,
                        int hy) {
  using R = detail::Rows<N>;
  auto put = [](uint8_t* d, __m128i v) { R::store(d, Average ? _mm_avg_epu8(v, R::load(d)) : v); };
  if (!hx && !hy) {
    for (int r = 0; r < N; ++r, dst += ds, ref += rs) put(dst, R::load(ref));
  } else if (hx && !hy) {
    for (int r = 0; r < N; ++r, dst += ds, ref += rs) put(dst, _mm_avg_epu8(R::load(ref), R::load(ref + 1)));
  } else if (!hx) {
    __m128i above = R::load(ref);
    for (int r = 0; r < N; ++r, dst += ds) {
      ref += rs;
      __m128i below = R::load(ref);
      put(dst, _mm_avg_epu8(above, below));
      above = below;
    }
  } else {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    // Horizontal pair sums of a row, its low and high eight samples; each row's sums serve two
    // output rows.
    auto sums = [&](const uint8_t* p, __m128i& lo, __m128i& hi) {
      __m128i a = R::load(p), b = R::load(p + 1);
      lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
      if (N == 16) hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    };
    __m128i aboveLo, aboveHi = zero;
    sums(ref, aboveLo, aboveHi);
    for (int r = 0; r < N; ++r, dst += ds) {
      ref += rs;
      __m128i belowLo, belowHi = zero;
      sums(ref, belowLo, belowHi);
      __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(aboveLo, belowLo), two), 2);
      __m128i hi = N == 16 ? _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(aboveHi, belowHi), two), 2) : zero;
      put(dst, _mm_packus_epi16(lo, hi));
      aboveLo = belowLo;
      aboveHi = belowHi;
    }
  }
}
#else
template <int N, bool Average>
inline void motionBlock(uint8_t* __restrict dst, int ds, const uint8_t* __restrict ref, int rs, int hx,
                        int hy) {
  motionBlockPortable<N, Average>(dst, ds, ref, rs, hx, hy);
}
#endif

// Decoded blocks hold samples of −256..255 (what the inverse DCT gives). An intra block is stored
// clipped to 0..255; an inter block is added to its prediction with the same clipping. A block
// whose only coefficient is DC is one value throughout, so these come in flat forms too.
inline uint8_t clip(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

inline void putBlockPortable(uint8_t* __restrict dst, int stride, const int16_t* __restrict block) {
  for (int r = 0; r < 8; ++r, dst += stride)
    for (int i = 0; i < 8; ++i) dst[i] = clip(block[8 * r + i]);
}

inline void addBlockPortable(uint8_t* __restrict dst, int stride, const int16_t* __restrict block) {
  for (int r = 0; r < 8; ++r, dst += stride)
    for (int i = 0; i < 8; ++i) dst[i] = clip(dst[i] + block[8 * r + i]);
}

inline void putFlatPortable(uint8_t* dst, int stride, int value) {
  for (int r = 0; r < 8; ++r, dst += stride)
    for (int i = 0; i < 8; ++i) dst[i] = clip(value);
}

inline void addFlatPortable(uint8_t* dst, int stride, int value) {
  for (int r = 0; r < 8; ++r, dst += stride)
    for (int i = 0; i < 8; ++i) dst[i] = clip(dst[i] + value);
}

#if defined(__SSE2__)
// packuswb saturates signed 16-bit lanes to 0..255, which is the clip.
inline void putBlock(uint8_t* __restrict dst, int stride, const int16_t* __restrict block) {
  for (int r = 0; r < 8; r += 2, dst += 2 * stride) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r + 8));
    __m128i packed = _mm_packus_epi16(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + stride), _mm_unpackhi_epi64(packed, packed));
  }
}

inline void addBlock(uint8_t* __restrict dst, int stride, const int16_t* __restrict block) {
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < 8; r += 2, dst += 2 * stride) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r + 8));
    __m128i da = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), zero);
    __m128i db = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + stride)), zero);
    __m128i packed = _mm_packus_epi16(_mm_add_epi16(da, a), _mm_add_epi16(db, b));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + stride), _mm_unpackhi_epi64(packed, packed));
  }
}

inline void putFlat(uint8_t* dst, int stride, int value) {
  const __m128i v = _mm_set1_epi8(static_cast<char>(clip(value)));
  for (int r = 0; r < 8; ++r, dst += stride) _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
}

// Unsigned saturating byte adds and subtracts clip exactly: a value of −256 takes every sample
// to 0 as −255 does, so the magnitude fits in a byte.
inline void addFlat(uint8_t* dst, int stride, int value) {
  const __m128i v = _mm_set1_epi8(static_cast<char>(value < 0 ? (value < -255 ? 255 : -value) : value));
  for (int r = 0; r < 8; ++r, dst += stride) {
    __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
    d = value < 0 ? _mm_subs_epu8(d, v) : _mm_adds_epu8(d, v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), d);
  }
}
#else
inline void putBlock(uint8_t* dst, int stride, const int16_t* block) { putBlockPortable(dst, stride, block); }
inline void addBlock(uint8_t* dst, int stride, const int16_t* block) { addBlockPortable(dst, stride, block); }
inline void putFlat(uint8_t* dst, int stride, int value) { putFlatPortable(dst, stride, value); }
inline void addFlat(uint8_t* dst, int stride, int value) { addFlatPortable(dst, stride, value); }
#endif

}  // namespace quillon::mpeg::kernels
