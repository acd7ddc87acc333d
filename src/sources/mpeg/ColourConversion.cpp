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

namespace quillon::mpeg {
namespace {

inline uint8_t clip(int v) { return static_cast<uint8_t>(std::min(std::max(v, 0), 255)); }

// The row loops below are written for the vectoriser; where the processor has AVX2 a second
// copy of each uses it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUILLON_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUILLON_VECTOR_CLONES
#endif

struct Matrix {
  int crv, cbu, cgu, cgv;
};

// YCbCr → RGB coefficients for each matrix_coefficients value, scaled by 65536 × 255 / 224 (the
// chroma excursion); 76309 is 65536 × 255 / 219 for luma.
Matrix matrixFor(int code) {
  switch (code) {
    case 0:
    case 1:
      return {117504, 138453, 13954, 34903};
    case 4:
      return {104448, 132798, 24759, 53109};
    case 7:
      return {117579, 136230, 16907, 35559};
    default:
      return {104597, 132201, 25675, 53279};  // 2, 3, 5, 6
  }
}

// Vertical 4:2:0 → 4:2:2 for one output row: the chroma samples sit between luma rows, so each
// output row leans on the input row it is nearer to. Even rows take s[j−3] … s[j+2], odd rows
// the mirrored taps s[j+3] … s[j−2].
QUILLON_VECTOR_CLONES
void upsampleRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3,
                 const uint8_t* r4, const uint8_t* r5, int halfWidth, uint8_t* __restrict out) {
  // 227·s = 256·s − 29·s: what remains beside the 256·s term stays within 16 bits, so the loop
  // runs in 16-bit lanes, and (256·s + x + 128) >> 8 = s + ((x + 128) >> 8) exactly.
  for (int i = 0; i < halfWidth; ++i) {
    int16_t x =
        static_cast<int16_t>(3 * r0[i] - 16 * r1[i] + 67 * r2[i] - 29 * r3[i] - 32 * r4[i] + 7 * r5[i] + 128);
    out[i] = clip(r3[i] + (x >> 8));
  }
}

// Horizontal 4:2:2 → 4:4:4: `s` has three samples of edge padding on each side. Even and odd
// outputs are computed apart and interleaved after, which keeps both loops vectorisable.
QUILLON_VECTOR_CLONES
void widenRow(const uint8_t* __restrict s, int halfWidth, uint8_t* __restrict even, uint8_t* __restrict odd,
              uint8_t* __restrict out) {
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

// YCbCr → blue, green and red of one row, packed as the low three bytes of 32-bit words.
QUILLON_VECTOR_CLONES
void colourRow(const uint8_t* __restrict luma, const uint8_t* __restrict cbRow,
               const uint8_t* __restrict crRow, int width, Matrix m, uint32_t* __restrict packed) {
  for (int c = 0; c < width; ++c) {
    int y = 76309 * (luma[c] - 16) + 32768;
    int cb = cbRow[c] - 128, cr = crRow[c] - 128;
    uint32_t blue = clip((y + m.cbu * cb) >> 16);
    uint32_t green = clip((y - m.cgu * cb - m.cgv * cr) >> 16);
    uint32_t red = clip((y + m.crv * cr) >> 16);
    packed[c] = blue | green << 8 | red << 16;
  }
}

}  // namespace

int convertPicture(const FrameStore& picture, int codedWidth, int codedHeight, int width, int height,
                   int matrixCoefficients, VideoFrame& frame) {
  using namespace source_status;
  if (width <= 0 || height <= 0 || width > codedWidth || height > codedHeight) return kNoMemory;
  size_t stride = PackedDib::rowStride(width, 24);
  auto byteSize = checkedMul(stride, static_cast<size_t>(height));
  if (!byteSize || *byteSize > kMaxPictureBytes) return kNoMemory;
  frame.pixels.reset(new (std::nothrow) uint8_t[*byteSize]);
  if (!frame.pixels) return kNoMemory;
  frame.width = width;
  frame.height = height;
  frame.bitsPerPixel = 24;
  frame.stride = static_cast<int>(stride);
  frame.byteSize = static_cast<int>(*byteSize);
  frame.reserved1 = -1;
  frame.reserved2 = -1;

  const int halfWidth = codedWidth / 2, halfHeight = codedHeight / 2;
  // Row scratch: two 4:2:2 rows with 3 samples of padding each side, then Cb and Cr at 4:4:4
  // and the even and odd halves they are interleaved from; the packed pixels of a row.
  const size_t padded = static_cast<size_t>(halfWidth) + 6;
  const size_t full = static_cast<size_t>(codedWidth);
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[2 * padded + 4 * full]);
  std::unique_ptr<uint32_t[]> packed(new (std::nothrow) uint32_t[full]);
  if (!packed) return kNoMemory;
  if (!scratch) return kNoMemory;
  uint8_t* cbHalf = scratch.get() + 3;
  uint8_t* crHalf = cbHalf + padded;
  uint8_t* cbRow = scratch.get() + 2 * padded;
  uint8_t* crRow = cbRow + full;
  uint8_t* even = crRow + full;  // and odd, half a row further
  const Matrix m = matrixFor(matrixCoefficients);

  for (int r = 0; r < height; ++r) {
    const int j = r >> 1, d = (r & 1) ? -1 : 1;
    for (int p = 0; p < 2; ++p) {
      const uint8_t* plane = p == 0 ? picture.cb : picture.cr;
      uint8_t* out = p == 0 ? cbHalf : crHalf;
      auto at = [&](int k) {
        return plane + static_cast<ptrdiff_t>(std::clamp(k, 0, halfHeight - 1)) * halfWidth;
      };
      upsampleRow(at(j - 3 * d), at(j - 2 * d), at(j - d), at(j), at(j + d), at(j + 2 * d), halfWidth, out);
      for (int k = 1; k <= 3; ++k) {
        out[-k] = out[0];
        out[halfWidth - 1 + k] = out[halfWidth - 1];
      }
    }
    widenRow(cbHalf, halfWidth, even, even + halfWidth, cbRow);
    widenRow(crHalf, halfWidth, even, even + halfWidth, crRow);
    colourRow(picture.y + static_cast<ptrdiff_t>(r) * codedWidth, cbRow, crRow, width, m, packed.get());
    // Rows go bottom-up: picture row r lands at memory row height − 1 − r.
    uint8_t* out = frame.pixels.get() + static_cast<size_t>(height - 1 - r) * stride;
    // Four pixels at a time into twelve bytes; the rest (and an odd width) one by one.
    const uint32_t* px = packed.get();
    int c = 0;
    for (; c + 4 <= width; c += 4) {
      uint64_t low = static_cast<uint64_t>(px[c]) | static_cast<uint64_t>(px[c + 1]) << 24 |
                     static_cast<uint64_t>(px[c + 2]) << 48;
      uint32_t high = px[c + 2] >> 16 | px[c + 3] << 8;
      low = htole64(low);
      high = htole32(high);
      std::memcpy(out + 3 * c, &low, 8);
      std::memcpy(out + 3 * c + 8, &high, 4);
    }
    for (; c < width; ++c) {
      uint32_t v = htole32(px[c]);
      std::memcpy(out + 3 * c, &v, 3);
    }
    std::fill(out + 3 * static_cast<size_t>(width), out + stride, uint8_t{0});
  }
  return kOk;
}

}  // namespace quillon::mpeg
