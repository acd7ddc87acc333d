#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/LargeBlock.h"
#include "image/ImageReader.h"

namespace quillon {

/// A reader whose library decodes a whole file held in memory: the file is mapped (or read) at
/// open, its header parsed, and decoded at decode. Kinds supply the parse and the decode.
class WholeFileReader : public ImageReader {
 public:
  [[nodiscard]] bool open(const std::string& path) override;
  [[nodiscard]] bool openBytes(std::span<const uint8_t> bytes) override;
  [[nodiscard]] std::unique_ptr<PackedDib> decode(bool wantAlpha) override;
  void close() override;

  [[nodiscard]] int getHeight() const override { return height_; }
  [[nodiscard]] int getWidth() const override { return width_; }

 protected:
  /// Reads the header of bytes_: sets width_, height_ and what decodePicture needs; false, with
  /// a reason where the library gives one, when the file is refused.
  [[nodiscard]] virtual bool parse() = 0;
  /// Builds dib_ (createDib) and fills it; false, with a reason where there is one, on failure.
  [[nodiscard]] virtual bool decodePicture(bool wantAlpha) = 0;
  /// Lets go of what parse set up in the library.
  virtual void releaseLibrary() {}

  /// Refuses, with the reason, a picture whose decoding needs more than the memory budget when
  /// the library holds `bytesPerPixel` bytes for each of its pixels beside the DIB.
  [[nodiscard]] bool fitsBudget(size_t bytesPerPixel);

  std::span<const uint8_t> bytes_;
  int width_ = 0;
  int height_ = 0;

 private:
  LargeBlock fileBytes_;
};

}  // namespace quillon
