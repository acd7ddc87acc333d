#pragma once

#include <memory>
#include <string>

#include "image/WholeFileReader.h"

namespace quillon {

struct TiffContext;

/// TIFF files through libtiff: 1 to 16 bits a sample, grey, RGB, palette, CMYK and the other
/// photometric kinds libtiff turns into RGBA, any compression libtiff has; alpha over the movie's
/// grey. Of a file with several pages, the first, and a note that says so.
class TiffReader final : public WholeFileReader {
 public:
  TiffReader();
  ~TiffReader() override;

  [[nodiscard]] int getBitsPerPixel() const override { return bitsPerPixel_; }
  [[nodiscard]] std::string getCompressionName() const override { return "TIFF"; }
  [[nodiscard]] std::string note() const override;

 private:
  [[nodiscard]] bool parse() override;
  [[nodiscard]] bool decodePicture(bool wantAlpha) override;
  void releaseLibrary() override;

  std::unique_ptr<TiffContext> context_;
  int bitsPerPixel_ = 24;
  int pages_ = 1;
};

}  // namespace quillon
