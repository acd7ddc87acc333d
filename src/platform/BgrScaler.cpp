#include "platform/BgrScaler.h"

#include <cstring>

#include "base/Checked.h"
#include "platform/FfmpegInput.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace quillon::ffmpeg {
namespace {

/// Scratch rows hold whole blocks of 16 pixels and start on 64-byte boundaries, more than any
/// of libswscale's x86 converters writes in one go; the tail is room for a last store that
/// reaches past the last row's pixels.
constexpr size_t kBlockPixels = 16, kRowAlignment = 64, kTail = 64;

size_t roundUp(size_t value, size_t step) { return (value + step - 1) / step * step; }

}  // namespace

bool prepareBgrScaler(SwsContextPtr& scaler, const AVFrame& frame, int width, int height) {
  scaler.reset(sws_getCachedContext(scaler.release(), frame.width, frame.height,
                                    static_cast<AVPixelFormat>(frame.format), width, height, AV_PIX_FMT_BGR24,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return false;
  // HD streams mark BT.709 and full-range streams say so; unmarked ones keep BT.601.
  int* inTable = nullptr;
  int* outTable = nullptr;
  int inFull = 0, outFull = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(scaler.get(), &inTable, &inFull, &outTable, &outFull, &brightness, &contrast,
                               &saturation) >= 0) {
    const int space = colourMatrixOf(frame);
    inFull = inFull || isFullRange(frame);
    (void)sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(space), inFull, outTable, outFull,
                                   brightness, contrast, saturation);
  }
  return true;
}

bool BgrConverter::upright(const AVFrame& frame, int width, int height) {
  if (!scaler_ || width <= 0 || height <= 0) return false;
  const size_t stride = roundUp(3 * roundUp(static_cast<size_t>(width), kBlockPixels), kRowAlignment);
  const auto rows = checkedMul(stride, static_cast<size_t>(height));
  if (!rows || stride > static_cast<size_t>(INT32_MAX)) return false;
  const size_t bytes = *rows + kTail;
  if (bytes > capacity_) {
    scratch_.reset(static_cast<uint8_t*>(av_malloc(bytes)));
    capacity_ = scratch_ ? bytes : 0;
    if (!scratch_) return false;
  }
  stride_ = stride;
  uint8_t* planes[4] = {scratch_.get(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(stride), 0, 0, 0};
  return sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) == height;
}

bool BgrConverter::copyTo(const AVFrame& frame, int width, int height, uint8_t* top, ptrdiff_t step) {
  if (!upright(frame, width, height)) return false;
  const size_t used = 3 * static_cast<size_t>(width);
  for (int y = 0; y < height; ++y) std::memcpy(top + step * y, row(y), used);
  return true;
}

bool BgrConverter::toDibRows(const AVFrame& frame, int width, int height, uint8_t* rows, size_t stride) {
  const ptrdiff_t step = static_cast<ptrdiff_t>(stride);
  if (!copyTo(frame, width, height, rows + step * (height - 1), -step)) return false;
  const size_t used = 3 * static_cast<size_t>(width);
  if (stride > used)
    for (int y = 0; y < height; ++y)
      std::memset(rows + stride * static_cast<size_t>(y) + used, 0, stride - used);
  return true;
}

}  // namespace quillon::ffmpeg
