#include "platform/BgrScaler.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/Checked.h"
#include "platform/ConversionRoom.h"
#include "platform/FfmpegInput.h"
#include "platform/PictureScaler.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace quillon::ffmpeg {
namespace {

/// The scaler's rows hold whole blocks of 16 pixels and start on 64-byte boundaries: its x86
/// converters then convert every pixel, and write no row past its stride (measured for every
/// width up to 700 in the decoders' pixel formats). The tail is room for a last store that
/// reaches past the last row all the same.
constexpr size_t kBlockPixels = 16, kRowAlignment = 64, kTail = 64;

size_t roundUp(size_t value, size_t step) { return (value + step - 1) / step * step; }

/// The stride the scaler writes with: whole blocks of pixels, on 64-byte boundaries.
size_t paddedStride(int width) {
  return roundUp(3 * roundUp(static_cast<size_t>(width), kBlockPixels), kRowAlignment);
}

/// Bytes of `height` padded rows and the tail; 0 when they do not fit in size_t or the stride
/// in an int.
size_t paddedBytes(int width, int height) {
  if (width <= 0 || height <= 0 || width > INT32_MAX / 6) return 0;
  const auto rows = checkedMul(paddedStride(width), static_cast<size_t>(height));
  const auto bytes = rows ? checkedAdd(*rows, kTail) : std::nullopt;
  return bytes ? *bytes : 0;
}

}  // namespace

AVPixelFormat plainFormatOf(const AVFrame& frame, int& fullRange) {
  fullRange = isFullRange(frame);
  switch (static_cast<AVPixelFormat>(frame.format)) {
    case AV_PIX_FMT_YUVJ420P:
      return fullRange = 1, AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return fullRange = 1, AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return fullRange = 1, AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return fullRange = 1, AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      return fullRange = 1, AV_PIX_FMT_YUV411P;
    default:
      return static_cast<AVPixelFormat>(frame.format);
  }
}

int resizeFlags(int inWidth, int inHeight, int outWidth, int outHeight) {
  // Full-resolution colour on the way in and out: a picture scaled as 4:2:2 loses half its
  // colour edges before it is ever compressed. A picture that shrinks is averaged over the area
  // each new pixel covers, which keeps its detail as well as Lanczos does at under half the cost
  // (1080p to 720p: 4 ms a picture against 15); one that grows on either side gets Lanczos.
  const bool shrinks = outWidth <= inWidth && outHeight <= inHeight;
  return (shrinks ? SWS_AREA : SWS_LANCZOS) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
}

bool prepareBgrScaler(SwsContextPtr& scaler, const AVFrame& frame, int width, int height, bool resizing) {
  // libswscale asserts, and aborts, on a format it knows nothing of rather than failing.
  if (!sws_isSupportedInput(static_cast<AVPixelFormat>(frame.format))) {
    scaler.reset();
    return false;
  }
  scaler.reset(sws_getCachedContext(
      scaler.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width, height,
      AV_PIX_FMT_BGR24, resizing ? resizeFlags(frame.width, frame.height, width, height) : SWS_BILINEAR,
      nullptr, nullptr, nullptr));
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

bool BgrConverter::prepareFullRangeOutput(const AVFrame& frame, int width, int height) {
  int fullRange = 0;
  const AVPixelFormat format = plainFormatOf(frame, fullRange);
  scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height, format, width, height,
                                     AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler_) return false;
  const int* coefficients = sws_getCoefficients(colourMatrixOf(frame));
  sws_setColorspaceDetails(scaler_.get(), coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                           1 << 16, 1 << 16);
  return true;
}

bool BgrConverter::scale(const AVFrame& frame, int height, uint8_t* top, ptrdiff_t step) {
  uint8_t* planes[4] = {top, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(step), 0, 0, 0};
  return sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) == height;
}

bool BgrConverter::upright(const AVFrame& frame, int width, int height) {
  const size_t bytes = paddedBytes(width, height);
  if (!scaler_ || bytes == 0) return false;
  if (bytes > capacity_) {
    scratch_.reset(static_cast<uint8_t*>(av_malloc(bytes)));
    capacity_ = scratch_ ? bytes : 0;
    if (!scratch_) return false;
  }
  stride_ = paddedStride(width);
  return scale(frame, height, scratch_.get(), static_cast<ptrdiff_t>(stride_));
}

bool BgrConverter::copyTo(const AVFrame& frame, int width, int height, uint8_t* top, ptrdiff_t step) {
  if (!upright(frame, width, height)) return false;
  const size_t used = 3 * static_cast<size_t>(width);
  for (int y = 0; y < height; ++y) std::memcpy(top + step * y, row(y), used);
  return true;
}

bool BgrConverter::toDibRows(const AVFrame& frame, int width, int height, uint8_t* rows, size_t stride,
                             size_t room) {
  const size_t used = 3 * static_cast<size_t>(width);
  const size_t needed = paddedBytes(width, height);
  if (needed == 0 || stride < used) return false;
  if (room >= needed) {
    // Bottom-up at the padded stride, then each row moved down to its place: a row's new place
    // ends before the next row's old one starts, so no row is overwritten before it moves.
    const size_t padded = paddedStride(width);
    if (!scaler_ || !scale(frame, height, rows + padded * static_cast<size_t>(height - 1),
                           -static_cast<ptrdiff_t>(padded)))
      return false;
    if (padded != stride)
      for (int y = 1; y < height; ++y)
        std::memmove(rows + stride * static_cast<size_t>(y), rows + padded * static_cast<size_t>(y), used);
  } else {
    const ptrdiff_t step = static_cast<ptrdiff_t>(stride);
    if (!copyTo(frame, width, height, rows + step * (height - 1), -step)) return false;
  }
  if (stride > used)
    for (int y = 0; y < height; ++y)
      std::memset(rows + stride * static_cast<size_t>(y) + used, 0, stride - used);
  return true;
}

}  // namespace quillon::ffmpeg

namespace quillon {

size_t conversionRoom(int width, int height) { return ffmpeg::paddedBytes(width, height); }

}  // namespace quillon

namespace quillon {

struct PictureScaler::State {
  struct AvFree {
    void operator()(uint8_t* bytes) const { av_free(bytes); }
  };
  struct Picture {
    std::unique_ptr<uint8_t, AvFree> bytes;
    size_t capacity = 0;
    size_t stride = 0;
    int width = 0, height = 0;
    /// Room for width × height at the padded stride; the padding past each row's pixels is
    /// cleared, since the converters read it (though no output depends on it).
    bool reserve(int w, int h) {
      const size_t needed = ffmpeg::paddedBytes(w, h);
      if (needed == 0) return false;
      if (needed > capacity) {
        bytes.reset(static_cast<uint8_t*>(av_mallocz(needed)));
        capacity = bytes ? needed : 0;
        if (!bytes) return false;
      }
      width = w;
      height = h;
      stride = ffmpeg::paddedStride(w);
      const size_t used = 3 * static_cast<size_t>(w);
      for (int y = 0; y < h; ++y)
        std::memset(bytes.get() + stride * static_cast<size_t>(y) + used, 0, stride - used);
      return true;
    }
  };
  Picture input, output;
  ffmpeg::SwsContextPtr context;
};

PictureScaler::PictureScaler() : state_(std::make_unique<State>()) {}
PictureScaler::~PictureScaler() = default;

bool PictureScaler::beginInput(int width, int height) { return state_->input.reserve(width, height); }

uint8_t* PictureScaler::inputRow(int y) {
  return state_->input.bytes.get() + state_->input.stride * static_cast<size_t>(y);
}

bool PictureScaler::scaleInto(bool rgbInput, int width, int height, uint8_t* rows, size_t stride) {
  State& s = *state_;
  const size_t used = 3 * static_cast<size_t>(std::max(width, 0));
  if (!s.input.bytes || stride < used || !s.output.reserve(width, height)) return false;
  const int flags = ffmpeg::resizeFlags(s.input.width, s.input.height, width, height);
  s.context.reset(sws_getCachedContext(s.context.release(), s.input.width, s.input.height,
                                       rgbInput ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGR24, width, height,
                                       AV_PIX_FMT_BGR24, flags, nullptr, nullptr, nullptr));
  if (!s.context) return false;
  const uint8_t* in[4] = {s.input.bytes.get(), nullptr, nullptr, nullptr};
  const int inStride[4] = {static_cast<int>(s.input.stride), 0, 0, 0};
  uint8_t* out[4] = {s.output.bytes.get(), nullptr, nullptr, nullptr};
  const int outStride[4] = {static_cast<int>(s.output.stride), 0, 0, 0};
  if (sws_scale(s.context.get(), in, inStride, 0, s.input.height, out, outStride) != height) return false;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = rows + stride * static_cast<size_t>(height - 1 - y);
    std::memcpy(row, s.output.bytes.get() + s.output.stride * static_cast<size_t>(y), used);
    std::memset(row + used, 0, stride - used);
  }
  return true;
}

uint64_t PictureScaler::memoryFor(int inWidth, int inHeight, int outWidth, int outHeight) {
  // libswscale's filters hold a few dozen coefficients an output pixel of a row and a column, its
  // line buffers a few dozen rows of the wider side in 16-bit planes: within 64 such rows.
  const uint64_t lines = uint64_t{64} * 4 * 2 * static_cast<uint64_t>(std::max({inWidth, outWidth, 1}));
  return ffmpeg::paddedBytes(inWidth, inHeight) + ffmpeg::paddedBytes(outWidth, outHeight) + lines +
         (uint64_t{1} << 20);
}

}  // namespace quillon
