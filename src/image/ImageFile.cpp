/*
 * Loads a still picture by sniffing its first bytes, choosing a reader for the kind they show and
 * keeping the DIB that reader decodes. load and loadBytes both run through loadWith, which opens
 * the reader, asks the size check, decodes, turns the picture upright and only then fills the
 * object's fields. A step that fails leaves the state Empty with a reason. setFromFrame fills the
 * same fields from a video frame without a reader.
 */
#include "image/ImageFile.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <string_view>
#include <utility>

#include "base/FileKind.h"
#include "base/Limits.h"
#include "image/BmpReader.h"
#include "image/GifReader.h"
#include "image/HeifReader.h"
#include "image/JpegReader.h"
#include "image/PictureKind.h"
#include "image/PngReader.h"
#include "image/TiffReader.h"
#include "image/WebPReader.h"

namespace quillon {
namespace {

template <class Reader>
std::unique_ptr<ImageReader> make() {
  return std::make_unique<Reader>();
}

// Null means that no reader takes the kind; readsEnding and loadWith both depend on that answer,
// so a new kind needs only its case here.
std::unique_ptr<ImageReader> readerFor(PictureKind kind) {
  switch (kind) {
    case PictureKind::Bmp:
      return make<BmpReader>();
    case PictureKind::Gif:
      return make<GifReader>();
    case PictureKind::Jpeg:
      return make<JpegReader>();
    case PictureKind::Png:
      return make<PngReader>();
    case PictureKind::WebP:
      return make<WebPReader>();
    case PictureKind::Tiff:
      return make<TiffReader>();
    case PictureKind::Heif:
    case PictureKind::Avif:
      return make<HeifReader>();
    default:
      return nullptr;
  }
}

/// The file's first bytes, as many as it has up to kSniffBytes; none when it cannot be read.
std::vector<uint8_t> headOf(const std::string& path) {
  std::vector<uint8_t> head(kSniffBytes);
  const Result<RegularFile> file = openRegularFile(path);
  // Shrinking to the count read keeps the vector's zero padding from being sniffed as file
  // content.
  head.resize(file ? std::fread(head.data(), 1, head.size(), file->get()) : 0);
  return head;
}

}  // namespace

ImageFile::ImageFile(std::string path) : path_(std::move(path)) {}

bool ImageFile::readsEnding(const std::string& path) {
  return readerFor(pictureKindForEnding(path)) != nullptr;
}

bool ImageFile::load(bool wantAlpha) { return loadWith(nullptr, wantAlpha); }

bool ImageFile::loadBytes(std::span<const uint8_t> bytes, bool wantAlpha) {
  // The pointer is to this call's own parameter, which lives until loadWith returns; a null
  // pointer there means the file at path_.
  return loadWith(&bytes, wantAlpha);
}

bool ImageFile::loadWith(const std::span<const uint8_t>* bytes, bool wantAlpha) {
  // Loading again keeps the first picture even when wantAlpha differs or other bytes are passed;
  // release must come first to replace it.
  if (state_ == State::Loaded && dib_) return true;
  release();
  state_ = State::Loading;
  const std::vector<uint8_t> head =
      bytes ? std::vector<uint8_t>(bytes->begin(), bytes->begin() + std::min(bytes->size(), kSniffBytes))
            : headOf(path_);
  // The bytes choose the reader; the ending only when they show no kind we read, so that a file
  // whose signature is damaged still gets the reader its name promises, and that reader's reason.
  const PictureKind shown = pictureKindOf(head);
  // The path serves here even for bytes in memory, which is why loadBytes needs one with a fitting
  // ending when the signature is damaged.
  const PictureKind kind = shown != PictureKind::Unknown ? shown : pictureKindForEnding(path_);
  std::unique_ptr<ImageReader> reader = readerFor(kind);
  if (!reader) {
    failureReason_ = "not a clip or picture this program reads: " + describeBytes(head);
    state_ = State::Empty;
    return false;
  }
  // The reader's own reason wins. The general sentence stands in when it gave none, and describes
  // the bytes only if the ending chose the reader.
  const auto fail = [&] {
    failureReason_ = reader->failureReason();
    if (failureReason_.empty()) {
      failureReason_ = std::string("the file is not a ") + pictureKindName(kind) +
                       " picture this program reads, or it is damaged";
      if (shown == PictureKind::Unknown) failureReason_ += " (" + describeBytes(head) + ")";
    }
    state_ = State::Empty;
    return false;
  };
  if (!(bytes ? reader->openBytes(*bytes) : reader->open(path_))) return fail();
  // This stands between open and decode because the size is known by now but the pixels are not
  // yet decoded. The sides are the reader's, before any turn by the orientation tag.
  if (sizeCheck_) {
    if (std::string refusal = sizeCheck_(reader->getWidth(), reader->getHeight()); !refusal.empty()) {
      failureReason_ = std::move(refusal);
      state_ = State::Empty;
      return false;
    }
  }
  // The reader may still be reading the caller's bytes here, so they have to stay valid until this
  // returns.
  std::unique_ptr<PackedDib> dib = reader->decode(wantAlpha);
  if (!dib) return fail();
  dib = orientDib(std::move(dib), reader->orientation());
  if (!dib) {
    failureReason_ =
        "turning it upright, as its orientation tag asks, needs more memory than the budget of " +
        std::to_string(kMemoryBudget >> 20) + " MiB";
    state_ = State::Empty;
    return false;
  }
  dib_ = std::move(dib);
  // Taken from the DIB and not from the reader, since a quarter turn swaps the sides: 400 by 300
  // becomes 300 by 400.
  width_ = dib_->header().biWidth;
  height_ = dib_->header().biHeight;
  // The reader's facts are copied while it is still open; the DIB is already held by this object
  // and outlives it.
  bitsPerPixel_ = reader->getBitsPerPixel();
  compressionName_ = reader->getCompressionName();
  note_ = reader->note();
  hasTransparency_ = reader->hasTransparency();
  transparentColour_ = reader->transparentColour();
  reader->close();
  state_ = State::Loaded;
  return true;
}

bool ImageFile::setFromFrame(const VideoFrame* frame) {
  // Checked before release, so a frame without pixels leaves the held picture untouched. A failed
  // allocation further down leaves the object Empty.
  if (!frame || !frame->pixels || frame->byteSize < 0) return false;
  release();
  const auto byteSize = static_cast<size_t>(frame->byteSize);
  // One block holds the header and the pixels behind it, so byteSize counts the pixels alone. A
  // size of 0 gives a DIB with a header only.
  std::unique_ptr<PackedDib> dib = PackedDib::allocate(BitmapInfoHeader::kSize + byteSize);
  if (!dib) return false;
  BitmapInfoHeader header;
  header.biWidth = frame->width;
  header.biHeight = frame->height;
  header.biBitCount = 24;
  header.biSizeImage = static_cast<uint32_t>(byteSize);
  dib->setHeader(header);
  if (byteSize > 0) std::memcpy(dib->builtBits(), frame->pixels.get(), byteSize);
  dib_ = std::move(dib);
  width_ = frame->width;
  height_ = frame->height;
  bitsPerPixel_ = 24;
  compressionName_.clear();
  state_ = State::Loaded;
  return true;
}

int ImageFile::getWidth() const { return dib_ ? dib_->header().biWidth : 0; }

int ImageFile::getHeight() const { return dib_ ? dib_->header().biHeight : 0; }

// The path and the size check are kept, so the same object can load again under the same check.
void ImageFile::release() {
  dib_.reset();
  state_ = State::Empty;
  width_ = height_ = bitsPerPixel_ = 0;
  compressionName_.clear();
  failureReason_.clear();
  note_.clear();
  hasTransparency_ = false;
  transparentColour_ = 0;
}

}  // namespace quillon
