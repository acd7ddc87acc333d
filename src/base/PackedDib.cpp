/*
 * Converts the 40-byte bitmap header between its fields and little-endian bytes, and makes the
 * blocks that hold whole pictures. createBuilt() works out the size through rowStride(), gets the
 * block from allocate() and writes the header; adopt() wraps a block that is already filled.
 */
#include "base/PackedDib.h"

#include <new>

#include "base/Checked.h"
#include "base/Limits.h"
#include "base/LittleEndian.h"

namespace quillon {
namespace {

void putU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void putU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

BitmapInfoHeader BitmapInfoHeader::read(const uint8_t* b) {
  BitmapInfoHeader h;
  h.biSize = getU32(b);
  // Signed fields travel as unsigned bits and are cast back, so 0xFFFFFFFF reads as -1.
  h.biWidth = static_cast<int32_t>(getU32(b + 4));
  h.biHeight = static_cast<int32_t>(getU32(b + 8));
  h.biPlanes = getU16(b + 12);
  h.biBitCount = getU16(b + 14);
  h.biCompression = getU32(b + 16);
  h.biSizeImage = getU32(b + 20);
  h.biXPelsPerMeter = static_cast<int32_t>(getU32(b + 24));
  h.biYPelsPerMeter = static_cast<int32_t>(getU32(b + 28));
  h.biClrUsed = getU32(b + 32);
  h.biClrImportant = getU32(b + 36);
  return h;
}

void BitmapInfoHeader::write(uint8_t* b) const {
  putU32(b, biSize);
  putU32(b + 4, static_cast<uint32_t>(biWidth));
  putU32(b + 8, static_cast<uint32_t>(biHeight));
  putU16(b + 12, biPlanes);
  putU16(b + 14, biBitCount);
  putU32(b + 16, biCompression);
  putU32(b + 20, biSizeImage);
  putU32(b + 24, static_cast<uint32_t>(biXPelsPerMeter));
  putU32(b + 28, static_cast<uint32_t>(biYPelsPerMeter));
  putU32(b + 32, biClrUsed);
  putU32(b + 36, biClrImportant);
}

std::unique_ptr<PackedDib> PackedDib::allocate(size_t byteSize) {
  // The extra 64 KiB lets a picture of the full kMaxPictureBytes still carry its header.
  if (byteSize > kMaxPictureBytes + 64 * 1024) return nullptr;
  LargeBlock bytes = allocateLargeBlock(byteSize);
  if (!bytes) return nullptr;
  return std::unique_ptr<PackedDib>(new PackedDib(std::move(bytes), byteSize));
}

std::unique_ptr<PackedDib> PackedDib::adopt(LargeBlock bytes, size_t size) {
  // header() reads 40 bytes without checking, so a shorter block is refused here.
  if (!bytes || size < BitmapInfoHeader::kSize) return nullptr;
  return std::unique_ptr<PackedDib>(new PackedDib(std::move(bytes), size));
}

size_t PackedDib::rowStride(int width, int bitCount) {
  if (width < 0 || bitCount <= 0) return 0;
  auto bits = checkedMul(static_cast<size_t>(width), static_cast<size_t>(bitCount));
  if (!bits) return 0;
  auto padded = checkedAdd(*bits, 31);
  if (!padded) return 0;
  // Rounds up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, 72 + 31 = 103, 103 / 32 = 3
  // words, hence 12 bytes.
  return *padded / 32 * 4;
}

std::unique_ptr<PackedDib> PackedDib::createBuilt(int width, int height, int bitCount) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return nullptr;
  size_t stride = rowStride(width, bitCount);
  auto imageBytes = checkedMul(stride, static_cast<size_t>(height));
  // The width is positive here, so a stride of 0 means a bad bit count or an overflow.
  if (stride == 0 || !imageBytes || *imageBytes > kMaxPictureBytes) return nullptr;
  auto dib = allocate(BitmapInfoHeader::kSize + *imageBytes);
  if (!dib) return nullptr;
  BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = static_cast<uint16_t>(bitCount);
  // Fields not set here keep their defaults: one plane, compression 0 and no colour table entries.
  h.biSizeImage = static_cast<uint32_t>(*imageBytes);
  dib->setHeader(h);
  return dib;
}

}  // namespace quillon
