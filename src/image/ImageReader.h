#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/PackedDib.h"

namespace quillon {

/// Closes a C stream when its owner goes.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// Decodes one picture file into a built-form PackedDib (24-bit B, G, R rows bottom-up, or 32-bit
/// with alpha when asked for and present). A reader lives for one load: open, decode once, ask
/// for its information, close.
class ImageReader {
 public:
  ImageReader() = default;
  virtual ~ImageReader();
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;

  /// Opens the file read-only and takes its length; false when it cannot be opened or, in the
  /// readers, when its header is rejected.
  [[nodiscard]] virtual bool open(const std::string& path);
  /// The picture, or null on failure; only the first call after a successful open decodes.
  [[nodiscard]] virtual std::unique_ptr<PackedDib> decode(bool wantAlpha);
  virtual void close();

  [[nodiscard]] virtual int getHeight() const = 0;
  [[nodiscard]] virtual int getWidth() const = 0;
  [[nodiscard]] virtual int getBitsPerPixel() const = 0;
  [[nodiscard]] virtual std::string getCompressionName() const = 0;
  /// Bytes per row of the DIB being produced; 0 when that does not fit.
  [[nodiscard]] virtual size_t getRowStride() const;

  /// Why the last open or decode failed, in words for the user; empty when the reader has nothing
  /// to add to the failure itself.
  [[nodiscard]] const std::string& failureReason() const { return failureReason_; }

  [[nodiscard]] bool hasTransparency() const { return hasTransparency_; }
  /// 0x00BBGGRR.
  [[nodiscard]] uint32_t transparentColour() const { return transparentColour_; }

 protected:
  /// Fills the rows of dib_ for the base decode, which builds a 24-bit DIB and hands it out
  /// unless this fails. Every picture a reader accepts is converted: none is handed out in the
  /// form its file stores it.
  [[nodiscard]] virtual bool convertPixels(bool wantAlpha);

  /// Builds dib_ as the built form of getWidth() × getHeight() at `bits` per pixel and points
  /// dibBits_ at its rows; null when the size is refused or memory runs out. Rows are not cleared.
  PackedDib* createDib(int bits);

  /// Notes that a picture of width × height pixels is beyond what a movie can carry or memory
  /// allows; false, for `return refuseSize(w, h);`.
  bool refuseSize(int64_t width, int64_t height);

  bool ready_ = false;
  std::string failureReason_;
  FilePtr file_;
  uint64_t fileLength_ = 0;
  std::unique_ptr<PackedDib> dib_;
  uint8_t* dibBits_ = nullptr;
  size_t dibBitsSize_ = 0;
  int outputBits_ = 24;
  bool hasTransparency_ = false;
  uint32_t transparentColour_ = 0;
};

}  // namespace quillon
