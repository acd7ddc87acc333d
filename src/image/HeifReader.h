#pragma once

#include <memory>
#include <string>

#include "image/WholeFileReader.h"

namespace quillon {

struct HeifContext;

/// HEIF files (HEIC from phones, AVIF) through libheif: the primary picture, grids of tiles
/// assembled, 10 and 12 bits brought to 8, rotation, mirroring and cropping applied by the
/// library as the file asks; alpha over the movie's grey.
class HeifReader final : public WholeFileReader {
 public:
  HeifReader();
  ~HeifReader() override;

  [[nodiscard]] int getBitsPerPixel() const override { return hasAlpha_ ? 32 : 24; }
  [[nodiscard]] std::string getCompressionName() const override { return avif_ ? "AVIF" : "HEIF"; }

 private:
  [[nodiscard]] bool parse() override;
  [[nodiscard]] bool decodePicture(bool wantAlpha) override;
  void releaseLibrary() override;
  [[nodiscard]] bool refuse(const char* step, const std::string& message);

  std::unique_ptr<HeifContext> context_;
  bool hasAlpha_ = false;
  bool avif_ = false;
};

}  // namespace quillon
