#include "sources/mpeg/ColourConversion.h"

#include <algorithm>
#include <endian.h>

#include <cstring>
#include <memory>
#include <new>

#include "base/Checked.h"
#include "base/Limits.h"
#include "base/PackedDib.h"
#include "sources/SourceStatus.h"
#include "sources/mpeg/ColourRows.h"

namespace quillon::mpeg {
namespace colour_rows {
namespace {

inline uint8_t clip(int v) { return static_cast<uint8_t>(std::min(std::max(v, 0), 255)); }

// Vertical 4:2:0 → 4:2:2 for one output row: the chroma samples sit between luma rows, so each
// output row leans on the input row it is nearer to. Even rows take s[j−3] … s[j+2], odd rows
// the mirrored taps s[j+3] … s[j−2].
void upsampleRowPortable(const uint8_t* const taps[6], int halfWidth, uint8_t* __restrict out) {
  const uint8_t *r0 = taps[0], *r1 = taps[1], *r2 = taps[2], *r3 = taps[3], *r4 = taps[4], *r5 = taps[5];
  // 227·s = 256·s − 29·s: what remains beside the 256·s term stays within 16 bits, so the loop
  // runs in 16-bit lanes, and (256·s + x + 128) >> 8 = s + ((x + 128) >> 8) exactly.
  for (int i = 0; i < halfWidth; ++i) {
    int16_t x =
        static_cast<int16_t>(3 * r0[i] - 16 * r1[i] + 67 * r2[i] - 29 * r3[i] - 32 * r4[i] + 7 * r5[i] + 128);
    out[i] = clip(r3[i] + (x >> 8));
  }
}

// Horizontal 4:2:2 → 4:4:4 of `halfWidth` samples of `s`, whose neighbours three either side
// must be readable. Even and odd outputs are computed apart and interleaved after, which keeps
// both loops vectorisable.
void widenRow(const uint8_t* __restrict s, int halfWidth, uint8_t* __restrict out) {
  uint8_t even[32], odd[32];
  // As above: 228·s = 256·s − 28·s keeps the rest within 16 bits.
  for (int i = 0; i < halfWidth; ++i) {
    int16_t e = static_cast<int16_t>(5 * s[i - 3] - 21 * s[i - 2] + 70 * s[i - 1] - 28 * s[i] -
                                     37 * s[i + 1] + 11 * s[i + 2] + 128);
    int16_t o = static_cast<int16_t>(5 * s[i + 3] - 21 * s[i + 2] + 70 * s[i + 1] - 28 * s[i] -
                                     37 * s[i - 1] + 11 * s[i - 2] + 128);
    even[i] = clip(s[i] + (e >> 8));
    odd[i] = clip(s[i] + (o >> 8));
  }
  for (int i = 0; i < halfWidth; ++i) {
    out[2 * i] = even[i];
    out[2 * i + 1] = odd[i];
  }
}

// YCbCr → blue, green and red, packed as the low three bytes of 32-bit words.
void colourRow(const uint8_t* __restrict luma, const uint8_t* __restrict cbRow,
               const uint8_t* __restrict crRow, int width, Matrix m, uint32_t* __restrict packed) {
  for (int c = 0; c < width; ++c) {
    int y = kLumaGain * (luma[c] - 16) + 32768;
    int cb = cbRow[c] - 128, cr = crRow[c] - 128;
    uint32_t blue = clip((y + m.cbu * cb) >> 16);
    uint32_t green = clip((y - m.cgu * cb - m.cgv * cr) >> 16);
    uint32_t red = clip((y + m.crv * cr) >> 16);
    packed[c] = blue | green << 8 | red << 16;
  }
}

// The row goes through in pieces of 64 pixels, so the intermediate rows live on the stack.
void bgrRowPortable(const uint8_t* luma, const uint8_t* cbHalf, const uint8_t* crHalf, int width,
                    const Matrix& m, uint8_t* out) {
  constexpr int kPiece = 64;
  uint8_t cbRow[kPiece], crRow[kPiece];
  uint32_t packed[kPiece];
  for (int x = 0; x < width; x += kPiece) {
    const int n = std::min(kPiece, width - x), halves = (n + 1) / 2;
    widenRow(cbHalf + x / 2, halves, cbRow);
    widenRow(crHalf + x / 2, halves, crRow);
    colourRow(luma + x, cbRow, crRow, n, m, packed);
    uint8_t* o = out + 3 * static_cast<ptrdiff_t>(x);
    // Four pixels at a time into twelve bytes; the rest (and an odd width) one by one.
    int c = 0;
    for (; c + 4 <= n; c += 4) {
      uint64_t low = static_cast<uint64_t>(packed[c]) | static_cast<uint64_t>(packed[c + 1]) << 24 |
                     static_cast<uint64_t>(packed[c + 2]) << 48;
      uint32_t high = packed[c + 2] >> 16 | packed[c + 3] << 8;
      low = htole64(low);
      high = htole32(high);
      std::memcpy(o + 3 * c, &low, 8);
      std::memcpy(o + 3 * c + 8, &high, 4);
    }
    for (; c < n; ++c) {
      uint32_t v = htole32(packed[c]);
      std::memcpy(o + 3 * c, &v, 3);
    }
  }
}

}  // namespace

Path bestPath() {
#ifdef QUILLON_MPEG_AVX2_ROWS
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return Path::kAvx2;
#endif
  return Path::kPortable;
}

void upsampleRow(Path path, const uint8_t* const taps[6], int halfWidth, uint8_t* out) {
#ifdef QUILLON_MPEG_AVX2_ROWS
  if (path == Path::kAvx2) return upsampleRowAvx2(taps, halfWidth, out);
#endif
  (void)path;
  upsampleRowPortable(taps, halfWidth, out);
}

void bgrRow(Path path, const uint8_t* luma, const uint8_t* cbHalf, const uint8_t* crHalf, int width,
            const Matrix& m, uint8_t* out) {
#ifdef QUILLON_MPEG_AVX2_ROWS
  if (path == Path::kAvx2) return bgrRowAvx2(luma, cbHalf, crHalf, width, m, out);
#endif
  (void)path;
  bgrRowPortable(luma, cbHalf, crHalf, width, m, out);
}

int convertPictureUsing(Path path, const FrameStore& picture, int codedWidth, int codedHeight, int width,
                        int height, int matrixCoefficients, VideoFrame& frame) {
  using namespace source_status;
  if (width <= 0 || height <= 0 || width > codedWidth || height > codedHeight) return kNoMemory;
  size_t stride = PackedDib::rowStride(width, 24);
  auto byteSize = checkedMul(stride, static_cast<size_t>(height));
  if (!byteSize || *byteSize > kMaxPictureBytes) return kNoMemory;
  frame.pixels.reset(new (std::nothrow) uint8_t[*byteSize]);
  if (!frame.pixels) return kNoMemory;
  frame.describe24(width, height, stride, *byteSize);

  const int halfWidth = codedWidth / 2, halfHeight = codedHeight / 2;
  // The two 4:2:2 half rows of the row in hand, each with its edge padding and the overread.
  const size_t lead = 3, padded = lead + static_cast<size_t>(halfWidth) + kHalfRowOverread;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[2 * padded]());
  if (!scratch) return kNoMemory;
  uint8_t* cbHalf = scratch.get() + lead;
  uint8_t* crHalf = cbHalf + padded;
  const Matrix m = matrixFor(matrixCoefficients);

  for (int r = 0; r < height; ++r) {
    const int j = r >> 1, d = (r & 1) ? -1 : 1;
    for (int p = 0; p < 2; ++p) {
      const uint8_t* plane = p == 0 ? picture.cb : picture.cr;
      uint8_t* out = p == 0 ? cbHalf : crHalf;
      auto at = [&](int k) {
        return plane + static_cast<ptrdiff_t>(std::clamp(k, 0, halfHeight - 1)) * halfWidth;
      };
      const uint8_t* taps[6] = {at(j - 3 * d), at(j - 2 * d), at(j - d), at(j), at(j + d), at(j + 2 * d)};
      upsampleRow(path, taps, halfWidth, out);
      for (int k = 1; k <= 3; ++k) {
        out[-k] = out[0];
        out[halfWidth - 1 + k] = out[halfWidth - 1];
      }
    }
    // Rows go bottom-up: picture row r lands at memory row height − 1 − r.
    uint8_t* out = frame.pixels.get() + static_cast<size_t>(height - 1 - r) * stride;
    bgrRow(path, picture.y + static_cast<ptrdiff_t>(r) * codedWidth, cbHalf, crHalf, width, m, out);
    std::fill(out + 3 * static_cast<size_t>(width), out + stride, uint8_t{0});
  }
  return kOk;
}

}  // namespace colour_rows

int convertPicture(const FrameStore& picture, int codedWidth, int codedHeight, int width, int height,
                   int matrixCoefficients, VideoFrame& frame) {
  return colour_rows::convertPictureUsing(colour_rows::bestPath(), picture, codedWidth, codedHeight, width,
                                          height, matrixCoefficients, frame);
}

}  // namespace quillon::mpeg
