#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "image/ImageReader.h"

namespace quillon {

/// JPEG files through libjpeg: colour (YCbCr, RGB), grayscale, and CMYK or YCCK as print tools
/// write them, decoded straight into the rows of a 24-bit DIB. The file, or the bytes, are read
/// only in decode.
class JpegReader final : public ImageReader {
 public:
  JpegReader();
  ~JpegReader() override;

  [[nodiscard]] bool open(const std::string& path) override;
  /// Takes a whole JPEG file held by the caller, who keeps it until decode has returned.
  [[nodiscard]] bool openBytes(std::span<const uint8_t> bytes) override;
  /// The picture; also when the data breaks off or is damaged after the first rows arrived,
  /// in which case the rows never delivered are black.
  [[nodiscard]] std::unique_ptr<PackedDib> decode(bool wantAlpha) override;
  void close() override;

  /// The frame header's size, read when the file is opened; −1 while it cannot be read.
  [[nodiscard]] int getHeight() const override { return jpegHeight_; }
  [[nodiscard]] int getWidth() const override { return jpegWidth_; }
  [[nodiscard]] int getBitsPerPixel() const override { return 24; }
  [[nodiscard]] std::string getCompressionName() const override { return "JPEG"; }

 private:
  /// Decodes from `stream`, or from the bytes when it is null.
  [[nodiscard]] bool decompress(std::FILE* stream);
  void readFrameSize(std::FILE* stream);
  [[nodiscard]] bool keepPartialPicture();

  int rowsWritten_ = 0;
  std::string jpegPath_;
  std::span<const uint8_t> bytes_;
  bool inMemory_ = false;
  int jpegHeight_ = -1;
  int jpegWidth_ = -1;
};

}  // namespace quillon
