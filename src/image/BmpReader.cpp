#include "image/BmpReader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "base/Checked.h"
#include "base/Limits.h"
#include "base/LittleEndian.h"

namespace quillon {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kCoreHeaderSize = 12;
// No picture we accept is stored in more bytes than this (32 bits in, 24 out).
constexpr uint64_t kMaxStoredBytes = uint64_t{kMaxPictureBytes} * 2;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

bool isInfoHeaderSize(uint32_t size) {
  // 40 is BITMAPINFOHEADER; 52 and 56 carry the masks inside the header; 108 and 124 are the
  // version 4 and 5 headers, whose first 40 bytes have the same layout.
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

}  // namespace

BmpReader::BmpReader() = default;
BmpReader::~BmpReader() = default;

bool BmpReader::open(const std::string& path) {
  if (!ImageReader::open(path)) return false;
  uint8_t fileHeader[kFileHeaderSize];
  bool ok = std::fread(fileHeader, 1, kFileHeaderSize, file_.get()) == kFileHeaderSize &&
            acceptFileHeader(fileHeader, fileLength_);
  if (ok) {
    // A large bitmap is mapped rather than read: its pixels usually become the picture as they
    // are, and mapping spares both the copy and zero-filling fresh memory.
    storedData_ = readFileBytes(kFileHeaderSize, true);
    ok = storedData_ && parse();
    if (changedWhileRead()) ok = false;
  }
  return finishOpen(ok);
}

bool BmpReader::openBytes(std::span<const uint8_t> bytes) {
  bool ok = bytes.size() >= kFileHeaderSize && acceptFileHeader(bytes.data(), bytes.size());
  if (ok) {
    // The block may become the picture itself, so the caller's bytes are copied.
    storedData_ = allocateLargeBlock(storedSize_);
    ok = storedData_ != nullptr;
    if (ok) std::memcpy(storedData_.get(), bytes.data() + kFileHeaderSize, storedSize_);
    ok = ok && parse();
  }
  return finishOpen(ok);
}

bool BmpReader::acceptFileHeader(const uint8_t* fileHeader, uint64_t fileLength) {
  if (getU16(fileHeader) != 0x4D42 || fileLength - kFileHeaderSize < kCoreHeaderSize ||
      fileLength - kFileHeaderSize > kMaxStoredBytes)
    return false;
  // The stored bytes are held whole while the picture is made: a file beyond the budget cannot
  // fit it whatever it holds.
  if (fileLength - kFileHeaderSize > kMemoryBudget) {
    failureReason_ = "at " + std::to_string(fileLength >> 20) + " MiB it passes the memory budget of " +
                     std::to_string(kMemoryBudget >> 20) + " MiB";
    return false;
  }
  storedSize_ = static_cast<size_t>(fileLength - kFileHeaderSize);
  pixelOffsetField_ = getU32(fileHeader + 10);
  return true;
}

bool BmpReader::finishOpen(bool ok) {
  if (!ok) {
    close();
    return false;
  }
  ready_ = true;
  return true;
}

bool BmpReader::storedAsBuilt() const {
  // A bottom-up 24-bit bitmap with the plain 40-byte header and its rows right behind it is
  // already the picture as we keep it: the bytes after the file header are the DIB.
  return compression_ == kRgb && bitCount_ == 24 && !topDown_ && pixelOffset_ == BitmapInfoHeader::kSize &&
         getU32(storedData_.get()) == BitmapInfoHeader::kSize;
}

bool BmpReader::changedWhileRead() {
  if (!fileChangedUnder(storedData_)) return false;
  failureReason_ = kChangedWhileRead;
  return true;
}

std::unique_ptr<PackedDib> BmpReader::decode(bool wantAlpha) {
  if (!ready_ || !storedAsBuilt()) {
    // The stored bytes stay while the picture is built from them: both must fit the budget.
    const std::optional<size_t> built =
        checkedMul(PackedDib::rowStride(width_, 24), static_cast<size_t>(height_));
    if (ready_ && (!built || *built > kMemoryBudget - std::min(kMemoryBudget, storedSize_))) {
      ready_ = false;
      failureReason_ = "its stored and converted pixels need more memory than the budget of " +
                       std::to_string(kMemoryBudget >> 20) + " MiB";
      return nullptr;
    }
    std::unique_ptr<PackedDib> dib = ImageReader::decode(wantAlpha);
    if (changedWhileRead()) dib.reset();
    return dib;
  }
  ready_ = false;
  const size_t imageBytes = sourceStride_ * static_cast<size_t>(height_);
  BitmapInfoHeader h;
  h.biWidth = width_;
  h.biHeight = height_;
  h.biBitCount = 24;
  h.biSizeImage = static_cast<uint32_t>(imageBytes);
  h.write(storedData_.get());
  auto dib = PackedDib::adopt(std::move(storedData_), BitmapInfoHeader::kSize + imageBytes);
  storedSize_ = 0;
  return dib;
}

void BmpReader::close() {
  ImageReader::close();
  storedData_.reset();
  storedSize_ = 0;
}

std::string BmpReader::getCompressionName() const {
  if (compression_ == kRgb) return "None";
  if (compression_ == kRle8 || compression_ == kRle4) return "Run Length";
  return "Unknown";
}

bool BmpReader::parse() {
  const uint8_t* d = storedData_.get();
  const uint32_t headerSize = getU32(d);
  size_t tableOffset = 0;
  size_t entrySize = 4;
  int64_t width = 0;
  int64_t height = 0;
  uint32_t clrUsed = 0;
  if (headerSize == kCoreHeaderSize) {
    width = getU16(d + 4);
    height = getU16(d + 6);
    bitCount_ = getU16(d + 10);
    compression_ = kRgb;
    tableOffset = kCoreHeaderSize;
    entrySize = 3;
  } else {
    if (!isInfoHeaderSize(headerSize) || storedSize_ < headerSize) return false;
    width = static_cast<int32_t>(getU32(d + 4));
    height = static_cast<int32_t>(getU32(d + 8));
    bitCount_ = getU16(d + 14);
    compression_ = getU32(d + 16);
    clrUsed = getU32(d + 32);
    tableOffset = headerSize;
  }
  topDown_ = height < 0;
  if (topDown_) height = -height;
  if (width <= 0 || height <= 0) return false;
  if (width > kMaxPictureSide || height > kMaxPictureSide) return refuseSize(width, height);
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);

  switch (compression_) {
    case kRgb:
      if (bitCount_ == 16) {
        masks_ = RowFormat::plain(16).masks;
      } else if (bitCount_ == 32) {
        masks_ = RowFormat::plain(32).masks;
      } else if (bitCount_ != 1 && bitCount_ != 4 && bitCount_ != 8 && bitCount_ != 24) {
        return false;
      }
      break;
    case kRle8:
    case kRle4:
      // Run-length data has no top-down form.
      if (bitCount_ != (compression_ == kRle8 ? 8 : 4) || topDown_) return false;
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (bitCount_ != 16 && bitCount_ != 32) return false;
      if (headerSize >= 52) {
        for (size_t i = 0; i < 3; ++i) masks_[i] = ChannelMask::of(getU32(d + 40 + 4 * i));
      } else {
        // A 40-byte header is followed by the masks, in front of any colour table.
        const size_t maskBytes = compression_ == kBitFields ? 12 : 16;
        if (storedSize_ - tableOffset < maskBytes) return false;
        for (size_t i = 0; i < 3; ++i) masks_[i] = ChannelMask::of(getU32(d + tableOffset + 4 * i));
        tableOffset += maskBytes;
      }
      break;
    default:
      return false;
  }
  size_t entries = clrUsed;
  if (entries == 0 && bitCount_ <= 8) entries = size_t{1} << bitCount_;
  auto tableBytes = checkedMul(entries, entrySize);
  if (!tableBytes || *tableBytes > storedSize_ - tableOffset) return false;
  if (bitCount_ <= 8) {
    const uint8_t* table = d + tableOffset;
    for (size_t i = 0; i < entries && i < palette_.size(); ++i)
      std::memcpy(palette_[i].data(), table + i * entrySize, 3);
  }
  pixelOffset_ = tableOffset + *tableBytes;
  // Writers may leave a gap between the colour table and the rows, and then say where the rows
  // start. An offset inside the table or beyond the file is a writer's mistake: the rows are
  // then read from right after the table, as most readers do.
  const uint64_t statedOffset = uint64_t{pixelOffsetField_};
  size_t rowsAt = pixelOffset_;
  if (statedOffset >= kFileHeaderSize + pixelOffset_ && statedOffset - kFileHeaderSize < storedSize_)
    rowsAt = static_cast<size_t>(statedOffset - kFileHeaderSize);

  sourceStride_ = PackedDib::rowStride(width_, bitCount_);
  if (compression_ == kRle8 || compression_ == kRle4) {
    pixelOffset_ = rowsAt;
    return true;
  }
  auto pixelBytes = checkedMul(sourceStride_, static_cast<size_t>(height_));
  if (!pixelBytes) return false;
  // A stated offset whose rows would run past the end is not believed either.
  if (*pixelBytes <= storedSize_ - rowsAt) pixelOffset_ = rowsAt;
  // A pixel area shorter than the rows it claims is a damaged file, not a smaller picture.
  return *pixelBytes <= storedSize_ - pixelOffset_;
}

uint8_t* BmpReader::outputRow(int fileRow) {
  const int row = topDown_ ? height_ - 1 - fileRow : fileRow;
  return dibBits_ + static_cast<size_t>(row) * getRowStride();
}

bool BmpReader::convertPixels(bool) {
  if (compression_ == kRle8 || compression_ == kRle4)
    decodeRle();
  else if (bitCount_ == 24)
    convert24();
  else
    convertRows();
  return true;
}

void BmpReader::convertRows() {
  RowFormat format;
  format.depth = bitCount_;
  format.palette = {reinterpret_cast<const uint8_t*>(palette_.data()), palette_.size(), 3};
  format.masks = masks_;
  const uint8_t* src = storedData_.get() + pixelOffset_;
  for (int y = 0; y < height_; ++y, src += sourceStride_) widenRow(format, src, width_, outputRow(y));
}

void BmpReader::convert24() {
  const uint8_t* src = storedData_.get() + pixelOffset_;
  if (!topDown_) {
    std::memcpy(dibBits_, src, dibBitsSize_);
    return;
  }
  for (int y = 0; y < height_; ++y, src += sourceStride_) std::memcpy(outputRow(y), src, sourceStride_);
}

void BmpReader::decodeRle() {
  // Pixels the runs skip (deltas, short lines, early end) are black.
  std::memset(dibBits_, 0, dibBitsSize_);
  const uint8_t* p = storedData_.get() + pixelOffset_;
  const uint8_t* const end = storedData_.get() + storedSize_;
  const bool four = compression_ == kRle4;
  int x = 0;
  int y = 0;
  // x stops at the row's end, so runs past it are clipped and x cannot grow without bound.
  auto put = [&](unsigned index) {
    if (x >= width_) return;
    std::memcpy(outputRow(y) + 3 * static_cast<size_t>(x), palette_[index].data(), 3);
    ++x;
  };
  // A file whose runs stop without the end-of-bitmap mark keeps what they painted.
  while (end - p >= 2 && y < height_) {
    const unsigned count = p[0];
    const unsigned value = p[1];
    p += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count && x < width_; ++i)
        put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (end - p < 2) break;
      x = std::min(x + p[0], width_);
      y += p[1];
      p += 2;
    } else {  // absolute run, padded to a 16-bit boundary
      const size_t bytes = four ? (value + 1) / 2 : value;
      const size_t padded = (bytes + 1) & ~size_t{1};
      if (static_cast<size_t>(end - p) < bytes) break;
      for (unsigned i = 0; i < value; ++i) put(four ? (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15) : p[i]);
      p += std::min(padded, static_cast<size_t>(end - p));
    }
  }
}

}  // namespace quillon
