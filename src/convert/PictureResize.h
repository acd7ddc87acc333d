#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/PackedDib.h"
#include "base/Result.h"
#include "base/VideoFrame.h"
#include "convert/ConversionSettings.h"

namespace quillon {

class PictureScaler;

/// Resizes the pictures of one thread to the movie's size, keeping its scaler between them.
class PictureResizer {
 public:
  PictureResizer();
  ~PictureResizer();
  PictureResizer(const PictureResizer&) = delete;
  PictureResizer& operator=(const PictureResizer&) = delete;

  /// A source's frame at `size`: new rows of its layout (24 bits, bottom-up, rows padded to 4
  /// bytes), every byte written; the old rows are freed. A frame of that size already is left as
  /// it is. Fails, saying why, when memory runs out or the scaler fails.
  [[nodiscard]] Status resize(VideoFrame& frame, PictureSize size);
  /// A still's picture of any depth as a 24-bit DIB of `size`; fails, saying why, when it cannot be.
  [[nodiscard]] Result<std::unique_ptr<PackedDib>> resize(const PackedDib& dib, PictureSize size);

 private:
  std::unique_ptr<PictureScaler> scaler_;
};

/// What resizing pictures of width × height to `size` holds on one thread beside the pictures
/// themselves, and what the resized picture adds to each picture in flight; 0 and 0 when the size
/// is the picture's.
struct ResizeMemory {
  uint64_t perThread = 0;
  uint64_t perPicture = 0;
};
[[nodiscard]] ResizeMemory resizeMemoryFor(int width, int height, PictureSize size);

}  // namespace quillon
