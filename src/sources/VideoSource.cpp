/*
 * Supplies the fallback behaviour a clip source inherits, plus the shared conversion of a packed
 * DIB into a 24-bit bottom-up frame. Optional abilities answer kNotAvailable or false, so a source
 * overrides just what it supports. Frame numbering rests on frameCount_, while timing and memory
 * estimates go through the virtual getFrameRate and getFrameSize. fillFrame reads sourcePicture_
 * and sourcePictureSize_, which must both be set before it is called.
 */
#include "sources/VideoSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Checked.h"
#include "base/Limits.h"
#include "base/PackedDib.h"
#include "base/PixelRows.h"

namespace quillon {

VideoSource::~VideoSource() = default;

bool VideoSource::showsSamePicture(int, int) { return false; }

int VideoSource::getFrameCount() { return frameCount_; }
// Gives -1 while frameCount_ is 0, so a loop from the first index to this one runs no times.
int VideoSource::getLastFrameIndex() { return frameCount_ - 1; }
int VideoSource::getFirstFrameIndex() { return 0; }

int VideoSource::frameToMilliseconds(int index, int& milliseconds) {
  float rate = 0;
  int status = getFrameRate(rate);
  // The negated comparison also rejects a NaN rate, which rate <= 0 would let through to the
  // division. Index 50 at 25 frames per second gives 2000.
  if (status != source_status::kOk || !(rate > 0)) {
    milliseconds = -1;
    return status != source_status::kOk ? status : source_status::kNotOpen;
  }
  milliseconds = saturatedInt(static_cast<double>(index) * 1000.0 / rate);
  return source_status::kOk;
}

int VideoSource::audioSampleToMilliseconds(int, int&) { return source_status::kNotAvailable; }

int VideoSource::getAudioFormat(int&, int&, int&, int&, int) { return source_status::kNotAvailable; }

int VideoSource::getWaveFormat(WaveFormat&, int&) { return source_status::kNotAvailable; }

int VideoSource::readAudio(int, int, uint8_t*, int, int&, int&, int) { return source_status::kNotAvailable; }

int VideoSource::fetchFrame(VideoFrame& frame, std::unique_ptr<PendingFrame>& pending, int index) {
  // Clears a conversion left from an earlier frame, as null tells the caller that this frame is
  // already complete.
  pending.reset();
  return getFrame(frame, index);
}

VideoSource::DecodingMemory VideoSource::decodingMemory() {
  int width = 0, height = 0;
  if (getFrameSize(width, height) != source_status::kOk || width <= 0 || height <= 0) return {};
  const uint64_t picture = uint64_t{PackedDib::rowStride(width, 24)} * static_cast<uint64_t>(height);
  // Widening to 64 bits before multiplying keeps large dimensions from overflowing int. At 1280 ×
  // 720 a picture takes 3840 × 720 = 2764800 bytes, and the threaded estimate is 16 of them.
  const bool threaded = int64_t{width} * height >= 1280 * 720;
  return {.decoders = (threaded ? 16 : 8) * picture, .perPicture = picture, .perThread = picture};
}

bool VideoSource::deliverPicturesAt(int, int) { return false; }

bool VideoSource::useOutputGrid(unsigned, int, double&, std::vector<int>&) { return false; }

int VideoSource::fillFrame(VideoFrame& frame) {
  using namespace source_status;
  if (!sourcePicture_ || sourcePictureSize_ < BitmapInfoHeader::kSize) return kNoMemory;
  BitmapInfoHeader h = BitmapInfoHeader::read(sourcePicture_);
  int width = h.biWidth;
  // The platform layer hands out bottom-up pictures; a top-down one is turned over so the
  // record keeps its bottom-up promise.
  bool topDown = h.biHeight < 0;
  int height = topDown ? -h.biHeight : h.biHeight;
  int depth = h.biBitCount;
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return kNoMemory;

  // A biClrUsed of 0 means the full table for depths up to 8. A nonzero count is honoured at every
  // depth, since the table still sits between header and pixels.
  size_t palette = h.biClrUsed != 0 ? h.biClrUsed : (depth == 1 ? 2 : depth == 4 ? 16 : depth == 8 ? 256 : 0);
  size_t srcStride = PackedDib::rowStride(width, depth);
  size_t dstStride = PackedDib::rowStride(width, 24);
  auto byteSize = checkedMul(dstStride, static_cast<size_t>(height));
  if (!byteSize || *byteSize > kMaxPictureBytes) return kNoMemory;

  frame.width = width;
  frame.height = height;
  frame.stride = static_cast<int>(dstStride);
  frame.bitsPerPixel = 24;
  frame.byteSize = static_cast<int>(*byteSize);
  frame.pixels.reset(new (std::nothrow) uint8_t[*byteSize]);
  if (!frame.pixels) return kNoMemory;

  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return kFillDepthRefused;

  // Every read below stays inside the picture the platform gave us, whatever its header says.
  size_t bitsOffset = h.biSize + 4 * palette;
  auto srcBytes = checkedMul(srcStride, static_cast<size_t>(height));
  // The offset is compared first so that the subtraction cannot wrap around. An 8-bit picture with
  // biClrUsed 0 has its pixels at 40 + 4 × 256 = 1064.
  if (h.biSize < BitmapInfoHeader::kSize || !srcBytes || bitsOffset > sourcePictureSize_ ||
      *srcBytes > sourcePictureSize_ - bitsOffset)
    return kNoMemory;
  const uint8_t* bits = sourcePicture_ + bitsOffset;
  const uint8_t* paletteStart = sourcePicture_ + BitmapInfoHeader::kSize;
  size_t paletteRoom = (sourcePictureSize_ - BitmapInfoHeader::kSize) / 4;

  uint8_t* out = frame.pixels.get();
  // At depth 24 both strides are equal and the rows already run bottom-up, so one copy moves
  // everything, row padding included.
  if (depth == 24 && !topDown) {
    std::memcpy(out, bits, *byteSize);
  } else {
    RowFormat format = RowFormat::plain(depth);
    format.palette = {paletteStart, std::min(palette, paletteRoom), 4};
    for (int row = 0; row < height; ++row) {
      // For a top-down picture of 480 rows, output row 0 reads source row 479.
      const uint8_t* src = bits + srcStride * static_cast<size_t>(topDown ? height - 1 - row : row);
      widenRow(format, src, width, out + dstStride * static_cast<size_t>(row));
    }
  }
  frame.reserved1 = -1;
  frame.reserved2 = -1;
  return kOk;
}

}  // namespace quillon
