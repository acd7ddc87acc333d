#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/LargeBlock.h"
#include "image/ImageReader.h"

namespace quillon {

/// GIF 87a and 89a: the first image of the file, decoded by our own LZW decoder straight into
/// the DIB. 24 bits, or 32 with alpha 0 on the transparent index when alpha is asked for and the
/// image has a transparent colour.
class GifReader final : public ImageReader {
 public:
  GifReader();
  ~GifReader() override;

  /// Reads the file's bytes (mapped when large) and parses them as openBytes does.
  [[nodiscard]] bool open(const std::string& path) override;
  /// Parses a whole GIF file held by the caller, who keeps it until decode has returned.
  [[nodiscard]] bool openBytes(std::span<const uint8_t> bytes) override;
  [[nodiscard]] std::unique_ptr<PackedDib> decode(bool wantAlpha) override;
  void close() override;

  /// The first image's size, not the logical screen's.
  [[nodiscard]] int getHeight() const override { return imageHeight_; }
  [[nodiscard]] int getWidth() const override { return imageWidth_; }
  [[nodiscard]] int getBitsPerPixel() const override { return 8; }
  [[nodiscard]] std::string getCompressionName() const override { return "LZW"; }

 private:
  using ColourTable = std::array<std::array<uint8_t, 3>, 256>;  // R, G, B

  [[nodiscard]] bool readHeader();
  [[nodiscard]] bool readExtension();
  uint8_t readByte();
  uint16_t readU16();
  void readTable(ColourTable& table, uint8_t packed);
  void skipSubBlocks();

  [[nodiscard]] int decodeLzw();
  [[nodiscard]] int nextDataByte();
  void writeIndex(uint8_t index);
  void nextRow();

  /// True, with the reason set, when the mapped file lost pages while we read it.
  [[nodiscard]] bool changedWhileRead();

  LargeBlock fileBytes_;  ///< the file's bytes when open(path) read them
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  bool endOfFile_ = false;
  uint8_t screenPacked_ = 0;
  ColourTable globalTable_{};
  uint8_t imagePacked_ = 0;
  int imageWidth_ = 0;
  int imageHeight_ = 0;
  ColourTable localTable_{};
  int transparentIndex_ = -1;

  // Row writer: the DIB row being filled, top row of the picture = 0.
  int row_ = 0;
  int pass_ = 1;
  int column_ = 0;
  uint8_t* rowOut_ = nullptr;
  int bytesPerPixel_ = 3;
  std::array<std::array<uint8_t, 4>, 256> pixelOf_{};  // B, G, R, A per index

  // Data sub-block being consumed.
  std::array<uint8_t, 256> block_{};
  int blockLength_ = 0;
  int blockPosition_ = 0;

  // LZW tables; a prefix always names an older entry, so a chain is at most kMaxCodes long.
  static constexpr int kMaxCodes = 4096;
  std::array<uint16_t, kMaxCodes> prefix_{};
  std::array<uint8_t, kMaxCodes> suffix_{};
  std::array<uint8_t, kMaxCodes> stack_{};
};

}  // namespace quillon
