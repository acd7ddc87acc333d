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
  file_.reset(openRegularFile(path));
  if (!file_) return false;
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
