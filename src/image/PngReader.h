#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "image/ImageReader.h"

namespace quillon {

struct PngContext;

/// PNG files through libpng: every colour type and bit depth, tRNS, 16-bit, interlaced, gAMA.
/// Rows are decoded in place into the DIB where no compositing is needed; with alpha dropped,
/// pixels are composited over the file's bKGD colour, or black.
class PngReader final : public ImageReader {
 public:
  PngReader();
  ~PngReader() override;

  [[nodiscard]] bool open(const std::string& path) override;
  /// Parses a whole PNG file held by the caller, who keeps it until decode has returned.
  [[nodiscard]] bool openBytes(std::span<const uint8_t> bytes) override;
  [[nodiscard]] std::unique_ptr<PackedDib> decode(bool wantAlpha) override;
  void close() override;

  [[nodiscard]] int getHeight() const override { return pngHeight_; }
  [[nodiscard]] int getWidth() const override { return pngWidth_; }
  /// 24 or 32 after decoding, by the channels the file carries, whatever depth the DIB has.
  [[nodiscard]] int getBitsPerPixel() const override { return channels_ * 8; }
  [[nodiscard]] std::string getCompressionName() const override { return "PNG"; }

 private:
  /// Reads the header behind a signature already checked; false, the reader closed, when it
  /// did not match or the header is refused.
  [[nodiscard]] bool start(bool signatureMatches);

  int pngWidth_ = 0;
  int pngHeight_ = 0;
  int channels_ = 3;
  std::unique_ptr<PngContext> context_;
};

}  // namespace quillon
