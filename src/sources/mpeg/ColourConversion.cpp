#include "sources/mpeg/ColourConversion.h"

#include <algorithm>
#include <memory>
#include <new>

#include "base/Checked.h"
#include "base/Limits.h"
#include "base/PackedDib.h"
#include "sources/SourceStatus.h"

namespace quillon::mpeg {
namespace {

inline uint8_t clip(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

struct Matrix {
  int crv, cbu, cgu, cgv;
};

// YCbCr → RGB coefficients for each matrix_coefficients value, scaled by 65536 × 255 / 224 (the
// chroma excursion); 76309 is 65536 × 255 / 219 for luma.
Matrix matrixFor(int code) {
  switch (code) {
    case 0:
    case 1: return {117504, 138453, 13954, 34903};
    case 4: return {104448, 132798, 24759, 53109};
    case 7: return {117579, 136230, 16907, 35559};
    default: return {104597, 132201, 25675, 53279};  // 2, 3, 5, 6
  }
}

// Vertical 4:2:0 → 4:2:2 for one output row: the chroma samples sit between luma rows, so each
// output row leans on the input row it is nearer to.
void upsampleRow(const uint8_t* plane, int halfWidth, int halfHeight, int row, uint8_t* out) {
  int j = row >> 1;
  auto at = [&](int k) { return plane + static_cast<ptrdiff_t>(std::clamp(k, 0, halfHeight - 1)) * halfWidth; };
  static constexpr int kTaps[6] = {3, -16, 67, 227, -32, 7};
  const uint8_t* rows[6];
  if ((row & 1) == 0) {
    for (int t = 0; t < 6; ++t) rows[t] = at(j - 3 + t);  // s[j−3] … s[j+2]
  } else {
    for (int t = 0; t < 6; ++t) rows[t] = at(j + 3 - t);  // s[j+3] … s[j−2]
  }
  for (int i = 0; i < halfWidth; ++i) {
    int sum = 128;
    for (int t = 0; t < 6; ++t) sum += kTaps[t] * rows[t][i];
    out[i] = clip(sum >> 8);
  }
}

// Horizontal 4:2:2 → 4:4:4 for one row; `in` has three samples of edge padding on each side.
void widenRow(const uint8_t* in, int halfWidth, uint8_t* out) {
  for (int i = 0; i < halfWidth; ++i) {
    const uint8_t* s = in + i;
    out[2 * i] = clip((5 * s[-3] - 21 * s[-2] + 70 * s[-1] + 228 * s[0] - 37 * s[1] + 11 * s[2] + 128) >> 8);
    out[2 * i + 1] = clip((5 * s[3] - 21 * s[2] + 70 * s[1] + 228 * s[0] - 37 * s[-1] + 11 * s[-2] + 128) >> 8);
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
  // Row scratch: two 4:2:2 rows with 3 samples of padding each side, two full-width rows.
  const size_t padded = static_cast<size_t>(halfWidth) + 6;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[2 * padded + 2 * static_cast<size_t>(codedWidth)]);
  if (!scratch) return kNoMemory;
  uint8_t* cbHalf = scratch.get() + 3;
  uint8_t* crHalf = cbHalf + padded;
  uint8_t* cbRow = scratch.get() + 2 * padded;
  uint8_t* crRow = cbRow + codedWidth;
  const Matrix m = matrixFor(matrixCoefficients);

  for (int r = 0; r < height; ++r) {
    upsampleRow(picture.cb, halfWidth, halfHeight, r, cbHalf);
    upsampleRow(picture.cr, halfWidth, halfHeight, r, crHalf);
    for (uint8_t* half : {cbHalf, crHalf}) {
      for (int k = 1; k <= 3; ++k) {
        half[-k] = half[0];
        half[halfWidth - 1 + k] = half[halfWidth - 1];
      }
    }
    widenRow(cbHalf, halfWidth, cbRow);
    widenRow(crHalf, halfWidth, crRow);
    const uint8_t* luma = picture.y + static_cast<ptrdiff_t>(r) * codedWidth;
    // Rows go bottom-up: picture row r lands at memory row height − 1 − r.
    uint8_t* out = frame.pixels.get() + static_cast<size_t>(height - 1 - r) * stride;
    std::fill(out + 3 * static_cast<size_t>(width), out + stride, uint8_t{0});
    for (int c = 0; c < width; ++c, out += 3) {
      int y = 76309 * (luma[c] - 16);
      int cb = cbRow[c] - 128, cr = crRow[c] - 128;
      out[0] = clip((y + m.cbu * cb + 32768) >> 16);
      out[1] = clip((y - m.cgu * cb - m.cgv * cr + 32768) >> 16);
      out[2] = clip((y + m.crv * cr + 32768) >> 16);
    }
  }
  return kOk;
}

}  // namespace quillon::mpeg
