#include "image/ImageReader.h"

#include <sys/stat.h>

#include "base/FileKind.h"

#include <algorithm>
#include <string>

#include "base/Limits.h"

namespace quillon {

ImageReader::~ImageReader() = default;

bool ImageReader::open(const std::string& path) {
  // Without blocking: a FIFO given as a picture is refused, not waited on.
  Result<RegularFile> opened = openRegularFile(path);
  if (!opened) return false;
  file_ = std::move(opened).value();
  struct stat info {};
  // A directory opens on Linux but is no picture.
  if (fstat(fileno(file_.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
    file_.reset();
    return false;
  }
  fileLength_ = static_cast<uint64_t>(info.st_size);
  return true;
}

std::unique_ptr<PackedDib> ImageReader::decode(bool wantAlpha) {
  if (!ready_) return nullptr;
  ready_ = false;
  if (!createDib(24)) return nullptr;
  if (!convertPixels(wantAlpha)) {
    dib_.reset();
    dibBits_ = nullptr;
    return nullptr;
  }
  dibBits_ = nullptr;
  return std::move(dib_);
}

bool ImageReader::openBytes(std::span<const uint8_t>) { return false; }

LargeBlock ImageReader::readFileBytes(size_t offset, bool populate) {
  if (!file_ || offset > fileLength_) return LargeBlock(nullptr, LargeBlockDeleter{});
  const auto length = static_cast<size_t>(fileLength_ - offset);
  // The mapping is guarded, so a file truncated under us reads as zeros, which the reader must
  // then report (fileChangedUnder), never a crash.
  if (Result<LargeBlock> mapped = mapFileBytes(fileno(file_.get()), offset, length, populate))
    return std::move(mapped).value();
  if (length > kMemoryBudget) {
    failureReason_ = "at " + std::to_string(fileLength_ >> 20) + " MiB it passes the memory budget of " +
                     std::to_string(kMemoryBudget >> 20) + " MiB";
    return LargeBlock(nullptr, LargeBlockDeleter{});
  }
  LargeBlock bytes = allocateLargeBlock(length);
  if (!bytes) return bytes;
  if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
      std::fread(bytes.get(), 1, length, file_.get()) != length) {
    failureReason_ = kChangedWhileRead;
    bytes.reset();
  }
  return bytes;
}

void ImageReader::close() {
  file_.reset();
  ready_ = false;
}

size_t ImageReader::getRowStride() const { return PackedDib::rowStride(getWidth(), outputBits_); }

bool ImageReader::convertPixels(bool) { return true; }

bool ImageReader::refuseSize(int64_t width, int64_t height) {
  failureReason_ = pictureSizeReason(width, height);
  return false;
}

PackedDib* ImageReader::createDib(int bits) {
  outputBits_ = bits;
  dib_ = PackedDib::createBuilt(getWidth(), getHeight(), bits);
  if (!dib_) {
    // Either the size is refused or memory ran out; only the first has a reason to give.
    const uint64_t stride = PackedDib::rowStride(getWidth(), bits);
    if (stride == 0 || stride * static_cast<uint64_t>(std::max(getHeight(), 0)) > kMaxPictureBytes)
      refuseSize(getWidth(), getHeight());
    dibBits_ = nullptr;
    dibBitsSize_ = 0;
    return nullptr;
  }
  dibBits_ = dib_->builtBits();
  dibBitsSize_ = dib_->header().biSizeImage;
  return dib_.get();
}

}  // namespace quillon
