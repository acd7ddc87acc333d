#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/FinishTools.h"

namespace quillon {

/// One frame as a source hands it out: 24-bit pixels, blue-green-red, rows bottom-up, each row
/// `stride` bytes (3 × width rounded up to a multiple of 4). The record owns its pixels; a fresh
/// record holds none, and a getFrame that failed may leave it so.
struct VideoFrame {
  int frameIndex = -1;
  std::unique_ptr<uint8_t[]> pixels;
  int bitsPerPixel = 0;
  int reserved1 = 0;
  int reserved2 = 1;
  int byteSize = 0;
  int width = 0;
  int height = 0;
  int stride = 0;

  /// Records what a source has just filled the pixels with: 24-bit rows of `pictureWidth`,
  /// `rowBytes` apart, `totalBytes` in all. Both reserved words read -1 in a filled record.
  void describe24(int pictureWidth, int pictureHeight, size_t rowBytes, size_t totalBytes) {
    width = pictureWidth;
    height = pictureHeight;
    stride = static_cast<int>(rowBytes);
    bitsPerPixel = 24;
    byteSize = static_cast<int>(totalBytes);
    reserved1 = -1;
    reserved2 = -1;
  }
};

/// A picture fetched in frame order whose conversion into a record's 24-bit pixels is left for
/// later: the conversion costs as much as the decoding, and may run on any thread while the
/// source fetches the next pictures. It holds everything it needs and outlives its source.
class PendingFrame {
 public:
  PendingFrame() = default;
  virtual ~PendingFrame() = default;
  PendingFrame(const PendingFrame&) = delete;
  PendingFrame& operator=(const PendingFrame&) = delete;
  /// Converts the picture into `frame`: 0, or a code of source_status. `tools` are the calling
  /// thread's own.
  [[nodiscard]] virtual int finish(VideoFrame& frame, FinishTools& tools) = 0;
  /// The same with tools made for this picture alone, for a caller that finishes one now and then.
  [[nodiscard]] int finish(VideoFrame& frame) {
    FinishTools tools;
    return finish(frame, tools);
  }
};

}  // namespace quillon
