#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "base/FileKind.h"
#include "base/LargeBlock.h"
#include "base/PackedDib.h"
#include "image/Orientation.h"

namespace quillon {

/// A C stream closed when its owner goes.
using FilePtr = RegularFile;

/// The reason a reader gives when a mapped file lost pages while it was read.
inline constexpr const char* kChangedWhileRead =
    "the file was cut short by another program while it was read";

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
  /// Parses a whole file held in memory by the caller, who keeps it until decode has returned;
  /// false when the header is rejected or the reader takes files only by name.
  [[nodiscard]] virtual bool openBytes(std::span<const uint8_t> bytes);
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

  /// What the person should know about how the file was read ("the movie shows the first of
  /// its pages"); empty for most files. Known after decode.
  [[nodiscard]] virtual std::string note() const { return {}; }

  /// How the decoded picture is to be turned for showing, as the file says (0: it says nothing);
  /// known after decode. ImageFile turns the picture.
  [[nodiscard]] Orientation orientation() const { return orientation_; }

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

  /// The open file's bytes from `offset` to its end: mapped when large (paged in at once when
  /// `populate`), read otherwise. Null when they cannot be had; the reason is set when the file
  /// came up short or passes the budget.
  [[nodiscard]] LargeBlock readFileBytes(size_t offset, bool populate);

  bool ready_ = false;
  std::string failureReason_;
  FilePtr file_;
  uint64_t fileLength_ = 0;
  std::unique_ptr<PackedDib> dib_;
  uint8_t* dibBits_ = nullptr;
  size_t dibBitsSize_ = 0;
  int outputBits_ = 24;
  Orientation orientation_ = 0;
  bool hasTransparency_ = false;
  uint32_t transparentColour_ = 0;
};

}  // namespace quillon
