#pragma once

// Shared by the platform layer's picture decoders; never included above src/platform/.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/FfmpegHandles.h"

namespace quillon::ffmpeg {

/// Points `scaler` at turning pictures like `frame` into width × height BGR24 rows, reading
/// them with the colour matrix and range the frame declares. libswscale keeps the context while
/// the pictures keep their size and format. False when it has no conversion from the frame's
/// pixel format.
[[nodiscard]] bool prepareBgrScaler(SwsContextPtr& scaler, const AVFrame& frame, int width, int height,
                                    bool resizing = false);

/// The pixel format libswscale reads a frame as: the JPEG-range formats as the plain ones, with
/// `fullRange` then set; any other as it is, `fullRange` as the frame declares.
[[nodiscard]] AVPixelFormat plainFormatOf(const AVFrame& frame, int& fullRange);

/// libswscale's flags for a picture of inWidth × inHeight resized to outWidth × outHeight at the
/// person's request: full colour resolution, averaged over each new pixel's area when it shrinks,
/// Lanczos when it grows.
[[nodiscard]] int resizeFlags(int inWidth, int inHeight, int outWidth, int outHeight);

/// The one way a decoded picture becomes BGR24 rows. libswscale's x86 converters write whole
/// blocks of pixels and size the last block of a row by the destination's stride: given rows of
/// just 3 × width bytes they leave the right-hand (width mod 8) pixels unwritten at some widths
/// and write past the row, and past the buffer, at others. So the scaler always writes rows
/// padded to whole blocks to spare: straight into the caller's rows when they have the
/// conversionRoom, packed to their stride afterwards, or else into a scratch picture of our own
/// that the rows are copied from. One converter serves one thread; the scratch grows to the
/// largest picture it has held and is kept for the next.
class BgrConverter {
 public:
  BgrConverter() = default;
  BgrConverter(const BgrConverter&) = delete;
  BgrConverter& operator=(const BgrConverter&) = delete;

  /// The scaler that upright() and copyTo() run: prepareBgrScaler's, or one the caller set up.
  [[nodiscard]] SwsContextPtr& scaler() { return scaler_; }
  /// `resizing`: the size is one the person asked for, scaled with resizeFlags.
  [[nodiscard]] bool prepare(const AVFrame& frame, int width, int height, bool resizing = false) {
    return prepareBgrScaler(scaler_, frame, width, height, resizing);
  }

  /// As prepare(), with the colour setup AVI pictures have always been converted with: the frame
  /// read as plainFormatOf() gives it, into full-range output with libswscale's default table.
  [[nodiscard]] bool prepareFullRangeOutput(const AVFrame& frame, int width, int height);

  /// Converts `frame` with the prepared scaler, whose output is width × height, into the
  /// scratch picture, top row first; row(y) reads it until the next conversion. False when
  /// memory runs out or the scaler fails.
  [[nodiscard]] bool upright(const AVFrame& frame, int width, int height);
  [[nodiscard]] const uint8_t* row(int y) const { return scratch_.get() + stride_ * static_cast<size_t>(y); }

  /// upright(), then row y of the picture (top first) copied to top + y × step: 3 × width bytes
  /// of each row and nothing else, so a negative step lays the rows bottom-up.
  [[nodiscard]] bool copyTo(const AVFrame& frame, int width, int height, uint8_t* top, ptrdiff_t step);

  /// The picture into a DIB's bottom-up rows of `stride` bytes, the bottom row at `rows`, with
  /// each row's padding past 3 × width cleared so that the rows' bytes depend on the picture
  /// alone. The rows span `room` bytes; with conversionRoom(width, height) of it the scaler
  /// writes there itself, with less through copyTo().
  [[nodiscard]] bool toDibRows(const AVFrame& frame, int width, int height, uint8_t* rows, size_t stride,
                               size_t room);

 private:
  struct AvFree {
    void operator()(uint8_t* bytes) const { av_free(bytes); }
  };

  /// The scaler's rows written at `top`, each `step` bytes from the one before.
  [[nodiscard]] bool scale(const AVFrame& frame, int height, uint8_t* top, ptrdiff_t step);

  SwsContextPtr scaler_;
  std::unique_ptr<uint8_t, AvFree> scratch_;
  size_t capacity_ = 0;
  size_t stride_ = 0;
};

}  // namespace quillon::ffmpeg
