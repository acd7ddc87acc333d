/*
 * Picks a reader from the path's extension, runs it once and keeps the resulting DIB together with
 * what the reader reported about it. load and loadBytes meet in loadWith and differ only in
 * whether the reader gets the path or the bytes; setFromFrame fills the DIB and size from a video
 * frame instead. Both ways call release before storing anything, so nothing of an earlier picture
 * stays beside the new one.
 */
#include "image/ImageFile.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "image/BmpReader.h"
#include "image/GifReader.h"
#include "image/JpegReader.h"
#include "image/PngReader.h"

namespace quillon {
namespace {

std::string lowerExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  // Without a dot the whole path is compared, so a file named just "PNG" still finds a reader,
  // while "dir/png" finds none.
  std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

template <class Reader>
std::unique_ptr<ImageReader> make() {
  return std::make_unique<Reader>();
}

std::unique_ptr<ImageReader> readerFor(const std::string& path) {
  struct Row {
    std::string_view extension;
    std::unique_ptr<ImageReader> (*create)();
  };
  static constexpr Row kTable[] = {
      {"bmp", make<BmpReader>},  {"vbmp", make<BmpReader>},  {"gif", make<GifReader>},
      {"vgif", make<GifReader>}, {"jpg", make<JpegReader>},  {"jpeg", make<JpegReader>},
      {"jpe", make<JpegReader>}, {"vjpg", make<JpegReader>}, {"vjpeg", make<JpegReader>},
      {"png", make<PngReader>},  {"vpng", make<PngReader>},
  };
  const std::string ext = lowerExtension(path);
  for (const Row& row : kTable)
    if (row.extension == ext) return row.create();
  return nullptr;
}

}  // namespace

ImageFile::ImageFile(std::string path) : path_(std::move(path)) {}

// Creates a reader and drops it without opening anything, so the file need not exist.
bool ImageFile::readsEnding(const std::string& path) { return readerFor(path) != nullptr; }

bool ImageFile::load(bool wantAlpha) { return loadWith(nullptr, wantAlpha); }

bool ImageFile::loadBytes(std::span<const uint8_t> bytes, bool wantAlpha) { return loadWith(&bytes, wantAlpha); }

bool ImageFile::loadWith(const std::span<const uint8_t>* bytes, bool wantAlpha) {
  // A held picture wins even over new bytes; call release first to have the next load decode.
  if (state_ == State::Loaded && dib_) return true;
  release();
  state_ = State::Loading;
  std::unique_ptr<ImageReader> reader = readerFor(path_);
  if (!reader || !(bytes ? reader->openBytes(*bytes) : reader->open(path_))) {
    // The reader dies with this call, so its reason is copied out; with no reader for the
    // extension the reason stays empty, as release left it.
    if (reader) failureReason_ = reader->failureReason();
    state_ = State::Empty;
    return false;
  }
  std::unique_ptr<PackedDib> dib = reader->decode(wantAlpha);
  if (!dib) {
    failureReason_ = reader->failureReason();
    state_ = State::Empty;
    return false;
  }
  dib_ = std::move(dib);
  // Asked after decode, since JpegReader reports -1 for both sizes until it has read the frame
  // header.
  width_ = reader->getWidth();
  height_ = reader->getHeight();
  bitsPerPixel_ = reader->getBitsPerPixel();
  compressionName_ = reader->getCompressionName();
  hasTransparency_ = reader->hasTransparency();
  transparentColour_ = reader->transparentColour();
  reader->close();
  state_ = State::Loaded;
  return true;
}

bool ImageFile::setFromFrame(const VideoFrame* frame) {
  if (!frame || !frame->pixels || frame->byteSize < 0) return false;
  // From here the old picture is gone, even if the allocation below fails; a frame turned away
  // above leaves it in place.
  release();
  const auto byteSize = static_cast<size_t>(frame->byteSize);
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

void ImageFile::release() {
  dib_.reset();
  state_ = State::Empty;
  width_ = height_ = bitsPerPixel_ = 0;
  compressionName_.clear();
  failureReason_.clear();
  hasTransparency_ = false;
  transparentColour_ = 0;
}

}  // namespace quillon
