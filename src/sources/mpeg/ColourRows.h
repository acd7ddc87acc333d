#pragma once

// The row kernels behind convertPicture, in a portable form and, on x86-64, an AVX2 form chosen
// at run time. Both must give the same bytes; the tests hold them to it.

#include <cstdint>

#include "base/VideoFrame.h"
#include "sources/mpeg/MpegDecoder.h"

namespace quillon::mpeg::colour_rows {

/// YCbCr → RGB coefficients in 16.16 fixed point; the luma gain is 76309 for every matrix.
struct Matrix {
  int crv, cbu, cgu, cgv;
};

constexpr int kLumaGain = 76309;

constexpr Matrix matrixFor(int code) {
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

enum class Path { kPortable, kAvx2 };

/// kAvx2 when this build has the AVX2 kernels and the processor runs them.
[[nodiscard]] Path bestPath();

/// A 4:2:2 chroma half row: `taps` are the six 4:2:0 rows of the filter, nearest-but-two first.
void upsampleRow(Path path, const uint8_t* const taps[6], int halfWidth, uint8_t* out);

/// How far past the last of its samples bgrRow may read a half row. The three samples before
/// the first and after the last must repeat the edge; what lies beyond only feeds pixels that
/// are not written.
constexpr int kHalfRowOverread = 32;

/// One picture row as blue, green, red triples: `cbHalf` and `crHalf` are its 4:2:2 chroma,
/// widened here. Writes exactly 3 × width bytes.
void bgrRow(Path path, const uint8_t* luma, const uint8_t* cbHalf, const uint8_t* crHalf, int width,
            const Matrix& m, uint8_t* out);

/// convertPicture with the kernels named.
[[nodiscard]] int convertPictureUsing(Path path, const FrameStore& picture, int codedWidth, int codedHeight,
                                      int width, int height, int matrixCoefficients, VideoFrame& frame);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLON_MPEG_AVX2_ROWS 1
void upsampleRowAvx2(const uint8_t* const taps[6], int halfWidth, uint8_t* out);
void bgrRowAvx2(const uint8_t* luma, const uint8_t* cbHalf, const uint8_t* crHalf, int width, const Matrix& m,
                uint8_t* out);
#endif

}  // namespace quillon::mpeg::colour_rows
