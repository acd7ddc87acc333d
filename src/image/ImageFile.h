#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/PackedDib.h"
#include "base/VideoFrame.h"

namespace quillon {

/// The still-image object: a picture loaded from a file by the reader its bytes call for, or
/// wrapped from a video frame, held as a built-form PackedDib, turned upright as the file says.
class ImageFile {
 public:
  enum class State { Empty = 0, Loading = 1, Loaded = 2 };

  ImageFile() = default;
  explicit ImageFile(std::string path);
  ~ImageFile() = default;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  /// Decodes the file. The reader is chosen by the file's signature; by the ending ("bmp", "gif",
  /// "jpg", "jpeg", "jpe", "png", "webp", "tif", "tiff", "heic", "heif", "avif", the old "v"
  /// forms, any case) only when the signature shows no kind we read. A second call on a loaded
  /// object keeps the picture it has. False leaves the object Empty, with a reason.
  [[nodiscard]] bool load(bool wantAlpha);
  /// The same for the file's bytes held in memory; the path stands only for its ending.
  [[nodiscard]] bool loadBytes(std::span<const uint8_t> bytes, bool wantAlpha);
  /// Asked with the picture's size once its reader has read the headers, before it decodes: an
  /// empty answer lets the decoding go on, any other is the reason the load fails with. The
  /// conversion weighs the picture against the run's memory budget here.
  using SizeCheck = std::function<std::string(int width, int height)>;
  void checkSizeWith(SizeCheck check) { sizeCheck_ = std::move(check); }
  /// Whether the ending of `path` names a kind a reader takes.
  [[nodiscard]] static bool readsEnding(const std::string& path);
  /// Wraps the frame's pixels, copied, behind a built-form header; false when there are none.
  [[nodiscard]] bool setFromFrame(const VideoFrame* frame);

  [[nodiscard]] const PackedDib* getDib() const { return dib_.get(); }
  /// biWidth and biHeight of the held DIB, 0 when there is none.
  [[nodiscard]] int getWidth() const;
  [[nodiscard]] int getHeight() const;
  void release();

  [[nodiscard]] State state() const { return state_; }
  /// Why the last load failed: the reader's account (a picture beyond the memory budget, a file
  /// that changed while it was read), or which kind was refused, or what the bytes look like
  /// when no reader takes them. Empty after a load that worked.
  [[nodiscard]] const std::string& failureReason() const { return failureReason_; }
  /// What the person should be told about the loaded picture (a file of several pages of which
  /// the first is shown); empty for most.
  [[nodiscard]] const std::string& note() const { return note_; }
  /// What the reader reported at the end of the last load.
  [[nodiscard]] int bitsPerPixel() const { return bitsPerPixel_; }
  [[nodiscard]] const std::string& compressionName() const { return compressionName_; }
  [[nodiscard]] bool hasTransparency() const { return hasTransparency_; }
  /// 0x00BBGGRR.
  [[nodiscard]] uint32_t transparentColour() const { return transparentColour_; }

 private:
  [[nodiscard]] bool loadWith(const std::span<const uint8_t>* bytes, bool wantAlpha);

  std::string path_;
  SizeCheck sizeCheck_;
  std::unique_ptr<PackedDib> dib_;
  State state_ = State::Empty;
  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 0;
  std::string compressionName_;
  std::string failureReason_;
  std::string note_;
  bool hasTransparency_ = false;
  uint32_t transparentColour_ = 0;
};

}  // namespace quillon
