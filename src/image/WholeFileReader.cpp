/*
 * Runs the life of a picture held wholly in memory: opening gets the bytes and parses them,
 * decoding fills a DIB once and hands it over, closing drops the bytes. The subclass supplies the
 * parse and the decode, and a refused parse closes the reader.
 */
#include "image/WholeFileReader.h"

#include <utility>

#include "base/Limits.h"

namespace quillon {

bool WholeFileReader::open(const std::string& path) {
  if (!ImageReader::open(path)) return false;
  // The libraries read the whole file, so its pages are brought in at once.
  fileBytes_ = readFileBytes(0, true);
  if (!fileBytes_ ||
      !openBytes(std::span<const uint8_t>(fileBytes_.get(), static_cast<size_t>(fileLength_)))) {
    close();
    return false;
  }
  return true;
}

bool WholeFileReader::openBytes(std::span<const uint8_t> bytes) {
  bytes_ = bytes;
  if (!parse()) {
    close();
    return false;
  }
  ready_ = true;
  return true;
}

std::unique_ptr<PackedDib> WholeFileReader::decode(bool wantAlpha) {
  if (!ready_) return nullptr;
  // Cleared before decoding, so a second decode without reopening gets null, even after a failure.
  ready_ = false;
  bool ok = decodePicture(wantAlpha);
  // Bytes handed in through openBytes alone have no file behind them and skip this check.
  if (ok && fileBytes_ && fileChangedUnder(fileBytes_)) {
    failureReason_ = kChangedWhileRead;
    ok = false;
  }
  releaseLibrary();
  dibBits_ = nullptr;
  if (!ok) dib_.reset();
  return std::move(dib_);
}

void WholeFileReader::close() {
  releaseLibrary();
  fileBytes_.reset();
  bytes_ = {};
  ImageReader::close();
}

bool WholeFileReader::fitsBudget(size_t bytesPerPixel) {
  // Widened before multiplying: 50,000 by 50,000 alone is 2.5 billion, more than a 32-bit int
  // holds.
  const uint64_t pixels = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
  if (width_ <= 0 || height_ <= 0 || width_ > kMaxPictureSide || height_ > kMaxPictureSide)
    return refuseSize(width_, height_);
  // The DIB's three bytes a pixel beside the library's own.
  if (pixels * (bytesPerPixel + 3) <= kMemoryBudget) return true;
  failureReason_ = "decoding its " + std::to_string(width_) + " \u00d7 " + std::to_string(height_) +
                   " pixels needs more memory than the budget of " + std::to_string(kMemoryBudget >> 20) +
                   " MiB";
  return false;
}

}  // namespace quillon
