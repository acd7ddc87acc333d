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

// A prediction from two references, forward then backward, averaged as the decoder does when
// it writes the first and averages the second into it.
template <int N>
inline void motionPairPortable(uint8_t* __restrict dst, int ds, const uint8_t* __restrict refA, int hxA,
                               int hyA, const uint8_t* __restrict refB, int hxB, int hyB, int rs) {
  motionBlockPortable<N, false>(dst, ds, refA, rs, hxA, hyA);
  motionBlockPortable<N, true>(dst, ds, refB, rs, hxB, hyB);
}

#if defined(__SSE2__)
// The same with SSE2. pavgb is (a + b + 1) >> 1 exactly, so every case, and the averaging of
// two predictions, stays in bytes. Each load covers exactly the N (or N + 1) samples the
// portable loops read, so a block at the right or bottom edge of the last plane reads nothing
// beyond it.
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

// The predicted rows of one block, top to bottom, for one pair of half-pel offsets.
template <int N, bool Hx, bool Hy>
class RowPredictor;

template <int N>
class RowPredictor<N, false, false> {
 public:
  RowPredictor(const uint8_t* ref, int rs) : ref_(ref), rs_(rs) {}
  __m128i next() {
    __m128i v = Rows<N>::load(ref_);
    ref_ += rs_;
    return v;
  }

 private:
  const uint8_t* ref_;
  int rs_;
};

template <int N>
class RowPredictor<N, true, false> {
 public:
  RowPredictor(const uint8_t* ref, int rs) : ref_(ref), rs_(rs) {}
  __m128i next() {
    __m128i v = _mm_avg_epu8(Rows<N>::load(ref_), Rows<N>::load(ref_ + 1));
    ref_ += rs_;
    return v;
  }

 private:
  const uint8_t* ref_;
  int rs_;
};

template <int N>
class RowPredictor<N, false, true> {
 public:
  RowPredictor(const uint8_t* ref, int rs) : ref_(ref), rs_(rs), above_(Rows<N>::load(ref)) {}
  __m128i next() {
    ref_ += rs_;
    __m128i below = Rows<N>::load(ref_);
    __m128i v = _mm_avg_epu8(above_, below);
    above_ = below;
    return v;
  }

 private:
  const uint8_t* ref_;
  int rs_;
  __m128i above_;
};

// (a + b + c + d + 2) >> 2 from byte averages: with x = avg(a, b) and y = avg(c, d), avg(x, y)
// is one too high exactly when a + b or c + d is odd and x + y is odd. Each row's average and
// parity serve two output rows.
template <int N>
class RowPredictor<N, true, true> {
 public:
  RowPredictor(const uint8_t* ref, int rs) : ref_(ref), rs_(rs) { pairs(ref, mean_, odd_); }
  __m128i next() {
    ref_ += rs_;
    __m128i mean, odd;
    pairs(ref_, mean, odd);
    const __m128i high =
        _mm_and_si128(_mm_and_si128(_mm_or_si128(odd_, odd), _mm_xor_si128(mean_, mean)), _mm_set1_epi8(1));
    __m128i v = _mm_sub_epi8(_mm_avg_epu8(mean_, mean), high);
    mean_ = mean;
    odd_ = odd;
    return v;
  }

 private:
  static void pairs(const uint8_t* p, __m128i& mean, __m128i& odd) {
    const __m128i a = Rows<N>::load(p), b = Rows<N>::load(p + 1);
    mean = _mm_avg_epu8(a, b);
    odd = _mm_xor_si128(a, b);
  }

  const uint8_t* ref_;
  int rs_;
  __m128i mean_, odd_;
};

template <int N, bool Average, bool Hx, bool Hy>
inline void predictRows(uint8_t* __restrict dst, int ds, const uint8_t* __restrict ref, int rs) {
  RowPredictor<N, Hx, Hy> rows(ref, rs);
  for (int r = 0; r < N; ++r, dst += ds) {
    const __m128i v = rows.next();
    Rows<N>::store(dst, Average ? _mm_avg_epu8(v, Rows<N>::load(dst)) : v);
  }
}

template <int N, bool HxA, bool HyA, bool HxB, bool HyB>
inline void predictPairRows(uint8_t* __restrict dst, int ds, const uint8_t* __restrict refA,
                            const uint8_t* __restrict refB, int rs) {
  RowPredictor<N, HxA, HyA> a(refA, rs);
  RowPredictor<N, HxB, HyB> b(refB, rs);
  for (int r = 0; r < N; ++r, dst += ds) Rows<N>::store(dst, _mm_avg_epu8(a.next(), b.next()));
}

template <int N, bool HxA, bool HyA>
inline void predictPairWith(uint8_t* __restrict dst, int ds, const uint8_t* __restrict refA,
                            const uint8_t* __restrict refB, int hxB, int hyB, int rs) {
  if (!hxB && !hyB)
    predictPairRows<N, HxA, HyA, false, false>(dst, ds, refA, refB, rs);
  else if (hxB && !hyB)
    predictPairRows<N, HxA, HyA, true, false>(dst, ds, refA, refB, rs);
  else if (!hxB)
    predictPairRows<N, HxA, HyA, false, true>(dst, ds, refA, refB, rs);
  else
    predictPairRows<N, HxA, HyA, true, true>(dst, ds, refA, refB, rs);
}
}  // namespace detail

template <int N, bool Average>
inline void motionBlock(uint8_t* __restrict dst, int ds, const uint8_t* __restrict ref, int rs, int hx,
                        int hy) {
  if (!hx && !hy)
    detail::predictRows<N, Average, false, false>(dst, ds, ref, rs);
  else if (hx && !hy)
    detail::predictRows<N, Average, true, false>(dst, ds, ref, rs);
  else if (!hx)
    detail::predictRows<N, Average, false, true>(dst, ds, ref, rs);
  else
    detail::predictRows<N, Average, true, true>(dst, ds, ref, rs);
}

// Both predictions row by row, so each output row is stored once.
template <int N>
inline void motionPair(uint8_t* __restrict dst, int ds, const uint8_t* __restrict refA, int hxA, int hyA,
                       const uint8_t* __restrict refB, int hxB, int hyB, int rs) {
  if (!hxA && !hyA)
    detail::predictPairWith<N, false, false>(dst, ds, refA, refB, hxB, hyB, rs);
  else if (hxA && !hyA)
    detail::predictPairWith<N, true, false>(dst, ds, refA, refB, hxB, hyB, rs);
  else if (!hxA)
    detail::predictPairWith<N, false, true>(dst, ds, refA, refB, hxB, hyB, rs);
  else
    detail::predictPairWith<N, true, true>(dst, ds, refA, refB, hxB, hyB, rs);
}
#else
template <int N, bool Average>
inline void motionBlock(uint8_t* __restrict dst, int ds, const uint8_t* __restrict ref, int rs, int hx,
                        int hy) {
  motionBlockPortable<N, Average>(dst, ds, ref, rs, hx, hy);
}

template <int N>
inline void motionPair(uint8_t* __restrict dst, int ds, const uint8_t* __restrict refA, int hxA, int hyA,
                       const uint8_t* __restrict refB, int hxB, int hyB, int rs) {
  motionPairPortable<N>(dst, ds, refA, hxA, hyA, refB, hxB, hyB, rs);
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
