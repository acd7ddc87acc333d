#include "image/TiffReader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Limits.h"
#include "image/DibRows.h"

namespace quillon {

/// libtiff reads the file through these callbacks, from the bytes in memory.
struct TiffContext {
  std::span<const uint8_t> bytes;
  uint64_t position = 0;
  TIFF* tiff = nullptr;
  /// libtiff's first error message, kept as the reason.
  std::string error;
};

namespace {

/// More pages than this are not counted; the note then says "more than".
constexpr int kMostPagesCounted = 1000;

TiffContext& contextOf(thandle_t handle) { return *static_cast<TiffContext*>(handle); }

tmsize_t readBytes(thandle_t handle, void* buffer, tmsize_t size) {
  TiffContext& c = contextOf(handle);
  if (size < 0 || c.position >= c.bytes.size()) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), c.bytes.size() - c.position);
  std::memcpy(buffer, c.bytes.data() + c.position, n);
  c.position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t writeBytes(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
  TiffContext& c = contextOf(handle);
  const uint64_t base = whence == SEEK_CUR ? c.position : whence == SEEK_END ? c.bytes.size() : 0;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  c.position = base + offset;
  return c.position;
}

int closeNothing(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return contextOf(handle).bytes.size(); }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

int keepError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto& c = *static_cast<TiffContext*>(user);
  if (c.error.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    c.error = text;
  }
  return 1;
}
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TiffReader::TiffReader() = default;
TiffReader::~TiffReader() { releaseLibrary(); }

void TiffReader::releaseLibrary() {
  if (context_ && context_->tiff) TIFFClose(context_->tiff);
  context_.reset();
}

bool TiffReader::parse() {
  context_ = std::make_unique<TiffContext>();
  context_->bytes = bytes_;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return false;
  // libtiff's own allocations (strips, tiles, directories) stay within the budget, and its
  // messages go to the reason, not to the terminal.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMemoryBudget));
  TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, context_.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, context_.get());
  // "m": never map, the bytes are already in memory.
  context_->tiff = TIFFClientOpenExt("picture", "rm", context_.get(), readBytes, writeBytes, seekTo,
                                     closeNothing, sizeOf, mapNothing, unmapNothing, options);
  TIFFOpenOptionsFree(options);
  TIFF* tiff = context_->tiff;
  if (!tiff) {
    if (!context_->error.empty()) failureReason_ = "the TIFF reader says: " + context_->error;
    return false;
  }
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1, orientation = ORIENTATION_TOPLEFT;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (width > static_cast<uint32_t>(kMaxPictureSide) || height > static_cast<uint32_t>(kMaxPictureSide))
    return refuseSize(width, height);
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  // Both counts come from the file; their product can pass an int before libtiff refuses them.
  bitsPerPixel_ = static_cast<int>(std::min<uint32_t>(uint32_t{samples} * bits, 0xFFFF));
  // libtiff's RGBA reader only flips, so the turn is left to ImageFile, which does all eight;
  // the reader is told the rows are stored upright.
  orientation_ = orientation >= 1 && orientation <= 8 ? orientation : 0;
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // Counting pages walks the directory chain; libtiff stops on a loop, we after enough pages.
  pages_ = 1;
  while (pages_ <= kMostPagesCounted && TIFFReadDirectory(tiff)) ++pages_;
  if (!TIFFSetDirectory(tiff, 0)) return false;
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  context_->error.clear();
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tiff, why)) {
    failureReason_ = std::string("the TIFF reader says: ") + why;
    return false;
  }
  return true;
}

std::string TiffReader::note() const {
  if (pages_ <= 1) return {};
  const std::string count =
      pages_ > kMostPagesCounted ? "more than " + std::to_string(kMostPagesCounted) : std::to_string(pages_);
  return "the TIFF file holds " + count + " pages; the movie shows the first";
}

bool TiffReader::decodePicture(bool wantAlpha) {
  // libtiff decodes into a raster of four bytes a pixel beside the DIB.
  if (!fitsBudget(4)) return false;
  uint16_t extraSamples = 0;
  uint16_t* extraKinds = nullptr;
  const bool hasAlpha =
      TIFFGetField(context_->tiff, TIFFTAG_EXTRASAMPLES, &extraSamples, &extraKinds) == 1 && extraSamples > 0;
  const int bits = wantAlpha && hasAlpha ? 32 : 24;
  std::vector<uint32_t> raster(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  // Bottom-left first: the raster's rows come in the DIB's own order. Told not to stop, libtiff
  // would fill a strip or tile it cannot read from what its buffer last held, and go on through
  // every row a few bytes can claim: the first one missing refuses the file.
  if (!TIFFReadRGBAImageOriented(context_->tiff, static_cast<uint32_t>(width_),
                                 static_cast<uint32_t>(height_), raster.data(), ORIENTATION_BOTLEFT, 1)) {
    if (!context_->error.empty()) failureReason_ = "the TIFF reader says: " + context_->error;
    return false;
  }
  if (!createDib(bits)) return false;
  const size_t stride = getRowStride();
  // A raster pixel is R | G << 8 | B << 16 | A << 24: in memory R, G, B, A, with the colours
  // already multiplied by the alpha.
  for (int y = 0; y < height_; ++y)
    writeDibRow(reinterpret_cast<const uint8_t*>(&raster[static_cast<size_t>(y) * width_]),
                PixelOrder::RgbaPremultiplied, static_cast<size_t>(width_),
                dibBits_ + static_cast<size_t>(y) * stride, bits, kMovieBackdrop);
  return true;
}

}  // namespace quillon
