#pragma once

#include <string>

#include "image/WholeFileReader.h"

namespace quillon {

/// WebP files through libwebp: lossy and lossless, with alpha shown over the movie's grey (or
/// kept, when asked for), and the Exif orientation they carry. Of an animation, the first
/// picture as it is shown.
class WebPReader final : public WholeFileReader {
 public:
  [[nodiscard]] int getBitsPerPixel() const override { return hasAlpha_ ? 32 : 24; }
  [[nodiscard]] std::string getCompressionName() const override {
    return lossless_ ? "WebP lossless" : "WebP";
  }

 private:
  [[nodiscard]] bool parse() override;
  [[nodiscard]] bool decodePicture(bool wantAlpha) override;
  [[nodiscard]] bool decodeFirstOfAnimation(bool wantAlpha);

  bool hasAlpha_ = false;
  bool lossless_ = false;
  bool animated_ = false;
};

}  // namespace quillon
