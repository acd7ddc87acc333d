#pragma once

#include "base/VideoFrame.h"
#include "sources/mpeg/MpegDecoder.h"

namespace quillon::mpeg {

/// Turns a decoded 4:2:0 picture (planes of the coded size) into the 24-bit bottom-up frame
/// record: chroma upsampled vertically, then horizontally, with fixed 6-tap filters, and
/// YCbCr → RGB with the matrix that matrix_coefficients names. 0, or −511 without memory.
[[nodiscard]] int convertPicture(const FrameStore& picture, int codedWidth, int codedHeight, int width,
                                 int height, int matrixCoefficients, VideoFrame& frame);

}  // namespace quillon::mpeg
