#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/LargeBlock.h"

namespace quillon {

/// The 40-byte header that starts every packed DIB, decoded from and encoded to its
/// little-endian file layout.
struct BitmapInfoHeader {
  static constexpr size_t kSize = 40;

  uint32_t biSize = kSize;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;

  /// Reads the fields from at least kSize bytes.
  [[nodiscard]] static BitmapInfoHeader read(const uint8_t* bytes);
  /// Writes the fields into at least kSize bytes.
  void write(uint8_t* bytes) const;
};

/// One picture as a Windows packed device-independent bitmap: header, colour table, then the
/// pixel rows bottom-up, each padded to a multiple of 4 bytes. The block is one allocation owned
/// by this object; pixel bytes are left uninitialised by the factories, since every producer
/// writes all of them.
class PackedDib {
 public:
  /// A block of byteSize uninitialised bytes; null when the size exceeds kMaxPictureBytes
  /// plus header room or memory runs out.
  [[nodiscard]] static std::unique_ptr<PackedDib> allocate(size_t byteSize);

  /// The built form: a 40-byte header (biBitCount = bitCount, biSizeImage = stride × height,
  /// no colour table) followed by room for the rows. Null for sizes that are not positive, exceed
  /// kMaxPictureSide, or whose byte count overflows kMaxPictureBytes.
  [[nodiscard]] static std::unique_ptr<PackedDib> createBuilt(int width, int height, int bitCount);

  /// Takes over a block already laid out as a DIB (for instance a file's bytes after its file
  /// header), so that a picture stored the way we keep it is not copied.
  [[nodiscard]] static std::unique_ptr<PackedDib> adopt(LargeBlock bytes, size_t size);

  /// ((width × bitCount + 31) / 32) × 4, or 0 when that does not fit in size_t.
  [[nodiscard]] static size_t rowStride(int width, int bitCount);

  [[nodiscard]] uint8_t* data() { return bytes_.get(); }
  [[nodiscard]] const uint8_t* data() const { return bytes_.get(); }
  [[nodiscard]] size_t size() const { return size_; }
  /// True when the block is a file's mapped bytes and the file was cut short under us: the
  /// pixels read since are zeros, not the picture.
  [[nodiscard]] bool fileChangedUnder() const { return quillon::fileChangedUnder(bytes_); }

  /// The header fields; the block always holds at least the 40 header bytes when it came from
  /// createBuilt, and the caller of allocate() must write them before asking.
  [[nodiscard]] BitmapInfoHeader header() const { return BitmapInfoHeader::read(bytes_.get()); }
  void setHeader(const BitmapInfoHeader& header) { header.write(bytes_.get()); }

  /// Start of the pixel rows of the built form (right after the 40-byte header).
  [[nodiscard]] uint8_t* builtBits() { return bytes_.get() + BitmapInfoHeader::kSize; }
  [[nodiscard]] const uint8_t* builtBits() const { return bytes_.get() + BitmapInfoHeader::kSize; }

 private:
  PackedDib(LargeBlock bytes, size_t size) : bytes_(std::move(bytes)), size_(size) {}

  LargeBlock bytes_;
  size_t size_;
};

}  // namespace quillon
