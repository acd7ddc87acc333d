#pragma once

// Free of FFmpeg types, so that the conversion can resize pictures through the platform layer.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quillon {

/// Resizes 24-bit pictures with libswscale at full colour resolution, averaging the area of each
/// new pixel when a picture shrinks and with the Lanczos filter when it grows: the
/// caller writes the picture into rows the scaler owns (padded and aligned as its converters
/// read them), then has it scaled into bottom-up DIB rows. One scaler serves one thread; it
/// keeps its context and buffers for the next picture of the same sizes, and gives the same
/// bytes for the same picture on any thread.
class PictureScaler {
 public:
  PictureScaler();
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  /// Makes room for a width × height picture; false when memory runs out or the size is none.
  [[nodiscard]] bool beginInput(int width, int height);
  /// Row y (top first) of that picture: 3 × width bytes for the caller to write, in the order
  /// scaleInto is told.
  [[nodiscard]] uint8_t* inputRow(int y);

  /// The input scaled to width × height as blue-green-red rows, bottom row first at `rows`, each
  /// `stride` bytes with its padding past 3 × width cleared. `rgbInput` says the input rows hold
  /// red first. False when libswscale refuses or memory runs out.
  [[nodiscard]] bool scaleInto(bool rgbInput, int width, int height, uint8_t* rows, size_t stride);

  /// What a scaler holds for pictures of inWidth × inHeight scaled to outWidth × outHeight: its
  /// two padded pictures and libswscale's filters and line buffers.
  [[nodiscard]] static uint64_t memoryFor(int inWidth, int inHeight, int outWidth, int outHeight);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillon
