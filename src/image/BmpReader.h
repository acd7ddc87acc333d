#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/LargeBlock.h"
#include "base/PixelRows.h"
#include "image/ImageReader.h"

namespace quillon {

/// Windows bitmaps: core (12-byte), 40-byte and version 4/5 info headers; 1, 4 and 8 bits
/// indexed, RLE8 and RLE4, 16 and 32 bits plain or with bit-field masks, 24 bits; bottom-up or
/// top-down. Every accepted file is decoded into the 24-bit built form.
class BmpReader final : public ImageReader {
 public:
  BmpReader();
  ~BmpReader() override;

  [[nodiscard]] bool open(const std::string& path) override;
  /// The bytes are copied: a plain bitmap's stored rows become the picture as they are.
  [[nodiscard]] bool openBytes(std::span<const uint8_t> bytes) override;
  [[nodiscard]] std::unique_ptr<PackedDib> decode(bool wantAlpha) override;
  void close() override;

  [[nodiscard]] int getHeight() const override { return height_; }
  [[nodiscard]] int getWidth() const override { return width_; }
  [[nodiscard]] int getBitsPerPixel() const override { return bitCount_; }
  [[nodiscard]] std::string getCompressionName() const override;

 protected:
  [[nodiscard]] bool convertPixels(bool wantAlpha) override;

 private:
  /// Takes the 14-byte file header of a file of `fileLength` bytes; false, with the reason set
  /// when there is one, for a file that is no bitmap or cannot fit the budget.
  [[nodiscard]] bool acceptFileHeader(const uint8_t* fileHeader, uint64_t fileLength);
  [[nodiscard]] bool finishOpen(bool ok);
  [[nodiscard]] bool parse();
  [[nodiscard]] bool storedAsBuilt() const;
  /// True, with the reason set, when the mapped file lost pages while we read it.
  [[nodiscard]] bool changedWhileRead();
  /// The 1-, 4-, 8-, 16- and 32-bit rows, widened through the palette or the masks.
  void convertRows();
  void convert24();
  void decodeRle();
  [[nodiscard]] uint8_t* outputRow(int fileRow);

  LargeBlock storedData_;
  size_t storedSize_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool topDown_ = false;
  int bitCount_ = 0;
  uint32_t compression_ = 0;
  size_t pixelOffset_ = 0;
  uint32_t pixelOffsetField_ = 0;  ///< the file header's bfOffBits, counted from the file's start
  size_t sourceStride_ = 0;
  /// B, G, R per entry; entries the file does not define stay black.
  std::array<std::array<uint8_t, 3>, 256> palette_{};
  std::array<ChannelMask, 3> masks_{};  // red, green, blue
};

}  // namespace quillon
