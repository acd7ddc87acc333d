#include "image/PngReader.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "base/Checked.h"
#include "base/FileKind.h"
#include "base/Limits.h"
#include "base/Trace.h"

namespace quillon {

/// The libpng structures and what a decode allocates, kept out of the functions that libpng can
/// long-jump out of.
struct PngContext {
  FilePtr stream;  ///< null when the file's bytes are in memory
  std::span<const uint8_t> bytes;
  size_t position = 0;  ///< in bytes, the next one libpng reads
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  bool interlaced = false;
  size_t rowBytes = 0;
  std::unique_ptr<png_bytep[]> rows;
  std::unique_ptr<uint8_t[]> imageData;

  // Can run more than once, as a failed decode calls it before close does; nulling the pointers
  // keeps the second call from freeing twice. info is still null here when its creation failed.
  void destroy() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    png = nullptr;
    info = nullptr;
  }
};

namespace {

using Context = PngContext;

// The functions that call libpng hold no object with a destructor: libpng's errors long-jump
// back to their setjmp.

constexpr size_t kSignatureBytes = 8;

/// libpng's own handlers print to stderr; its errors and warnings go to the trace instead, and
/// an error still long-jumps back to the setjmp of the call that failed.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
  trace("PNG: %s\n", message);
  png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp message) { trace("PNG warning: %s\n", message); }

/// libpng's reader for bytes in memory; running out is an error, as a short read of a file is.
void readFromMemory(png_structp png, png_bytep out, size_t length) {
  auto& c = *static_cast<Context*>(png_get_io_ptr(png));
  // position never passes the end, since start refuses fewer than eight bytes, so the subtraction
  // cannot wrap. With 20 bytes at position 12, a request for 8 fits and one for 9 ends the decode,
  // as png_error does not return.
  if (length > c.bytes.size() - c.position) png_error(png, "Read Error");
  std::memcpy(out, c.bytes.data() + c.position, length);
  c.position += length;
}

bool readHeader(Context& c) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  if (c.stream)
    png_init_io(c.png, c.stream.get());
  else
    png_set_read_fn(c.png, &c, readFromMemory);
  // Both sources already stand behind the signature: open consumed it with fread, and openBytes
  // set position to 8.
  png_set_sig_bytes(c.png, kSignatureBytes);
  png_read_info(c.png, c.info);
  int interlace = 0;
  png_get_IHDR(c.png, c.info, &c.width, &c.height, &c.bitDepth, &c.colourType, &interlace, nullptr, nullptr);
  c.interlaced = interlace != PNG_INTERLACE_NONE;
  return true;
}

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
};

Rgb background(Context& c) {
  png_color_16p bkgd = nullptr;
  if (setjmp(png_jmpbuf(c.png))) return {};
  if (!png_get_bKGD(c.png, c.info, &bkgd) || !bkgd) return {};
  // Keeps the high byte of each 16-bit sample, so 0x80FF becomes 0x80.
  if (c.bitDepth == 16)
    return {static_cast<uint8_t>(bkgd->red >> 8), static_cast<uint8_t>(bkgd->green >> 8),
            static_cast<uint8_t>(bkgd->blue >> 8)};
  if ((c.colourType & PNG_COLOR_MASK_COLOR) == 0 && c.bitDepth < 8) {
    // Spreads the short gray range over 0 to 255: a 2-bit 3 gives 3 * 85 = 255, a 4-bit 8 gives 8
    // * 17 = 136.
    const int factor = c.bitDepth == 1 ? 255 : c.bitDepth == 2 ? 85 : 17;
    const auto g = static_cast<uint8_t>((bkgd->gray * factor) & 0xFF);
    return {g, g, g};
  }
  return {static_cast<uint8_t>(bkgd->red), static_cast<uint8_t>(bkgd->green),
          static_cast<uint8_t>(bkgd->blue)};
}

/// Asks for 8-bit B, G, R(, A) samples; answers the channel count, 0 on a libpng error.
int setTransforms(Context& c) {
  if (setjmp(png_jmpbuf(c.png))) return 0;
  const bool trns = png_get_valid(c.png, c.info, PNG_INFO_tRNS) != 0;
  // Expanding turns a palette into RGB, short gray into 8 bits and tRNS into an alpha channel;
  // with the gray conversion below, the channel count comes out as 3 or 4.
  if (c.colourType == PNG_COLOR_TYPE_PALETTE || (c.colourType == PNG_COLOR_TYPE_GRAY && c.bitDepth < 8) ||
      trns)
    png_set_expand(c.png);
  if (c.bitDepth == 16) png_set_strip_16(c.png);
  if (c.colourType == PNG_COLOR_TYPE_GRAY || c.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(c.png);
  double fileGamma = 0;
  if (png_get_gAMA(c.png, c.info, &fileGamma)) png_set_gamma(c.png, 2.2, fileGamma);
  png_set_bgr(c.png);
  png_set_interlace_handling(c.png);
  // Applies the requests above to the info, so it must follow them; the row size and channel count
  // read next then describe converted rows. A 10-pixel row of 4-bit gray without tRNS goes from 5
  // bytes to 30.
  png_read_update_info(c.png, c.info);
  c.rowBytes = png_get_rowbytes(c.png, c.info);
  return png_get_channels(c.png, c.info);
}

bool readImage(Context& c) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  png_read_image(c.png, c.rows.get());
  png_read_end(c.png, nullptr);
  return true;
}

bool readRow(Context& c, png_bytep row) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  png_read_row(c.png, row, nullptr);
  return true;
}

bool readEnd(Context& c) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  png_read_end(c.png, nullptr);
  return true;
}

/// B, G, R, A pixels to B, G, R over the background.
void composite(const uint8_t* bgra, uint8_t* bgr, png_uint_32 width, Rgb bg) {
  const unsigned back[3] = {bg.blue, bg.green, bg.red};
  for (png_uint_32 x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    const unsigned a = bgra[3];
    for (int i = 0; i < 3; ++i) {
      if (a == 255) {
        bgr[i] = bgra[i];
      } else if (a == 0) {
        bgr[i] = static_cast<uint8_t>(back[i]);
      } else {
        // Rounded division by 255 without dividing: 200 over 100 at alpha 128 gives t = 38428,
        // then (38428 + 150) >> 8 = 150, where the exact value is about 150.2.
        const unsigned t = bgra[i] * a + back[i] * (255 - a) + 128;
        bgr[i] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
      }
    }
  }
}

}  // namespace

PngReader::PngReader() : context_(std::make_unique<PngContext>()) {}

PngReader::~PngReader() { close(); }

bool PngReader::open(const std::string& path) {
  PngContext& c = *context_;
  Result<RegularFile> opened = openRegularFile(path);
  if (!opened) return false;
  c.stream = std::move(opened).value();
  png_byte signature[kSignatureBytes];
  return start(std::fread(signature, 1, sizeof signature, c.stream.get()) == sizeof signature &&
               png_sig_cmp(signature, 0, sizeof signature) == 0);
}

bool PngReader::openBytes(std::span<const uint8_t> bytes) {
  PngContext& c = *context_;
  c.stream.reset();
  c.bytes = bytes;
  c.position = kSignatureBytes;
  return start(bytes.size() >= kSignatureBytes && png_sig_cmp(bytes.data(), 0, kSignatureBytes) == 0);
}

bool PngReader::start(bool signatureMatches) {
  PngContext& c = *context_;
  bool ok = signatureMatches;
  if (ok) {
    c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    c.info = c.png ? png_create_info_struct(c.png) : nullptr;
    ok = c.info && readHeader(c);
  }
  if (!ok) {
    close();
    return false;
  }
  pngWidth_ = static_cast<int>(std::min<png_uint_32>(c.width, 0x7FFFFFFF));
  pngHeight_ = static_cast<int>(std::min<png_uint_32>(c.height, 0x7FFFFFFF));
  ready_ = true;
  return true;
}

void PngReader::close() {
  PngContext& c = *context_;
  c.destroy();
  c.stream.reset();
  c.bytes = {};
  c.position = 0;
  c.rows.reset();
  c.imageData.reset();
  ready_ = false;
}

std::unique_ptr<PackedDib> PngReader::decode(bool wantAlpha) {
  if (!ready_) return nullptr;
  ready_ = false;
  PngContext& c = *context_;
  // A four-channel picture keeps its alpha when wantAlpha is set and is not composited, so the
  // background matters only without it.
  const Rgb bg = wantAlpha ? Rgb{} : background(c);
  const int channels = setTransforms(c);
  if (channels == 0) {
    c.destroy();
    return nullptr;
  }
  channels_ = channels;
  if (channels != 3 && channels != 4) return nullptr;
  const bool keepAlpha = channels == 4 && wantAlpha;
  const bool inPlace = channels == 3 || keepAlpha;
  // createDib goes first because it sets the depth that the row stride is worked out from. The
  // size checks guard memory: a longer libpng row would run over its DIB row, and a shorter one
  // would let composite read past its end.
  if (!createDib(keepAlpha ? 32 : 24) || (inPlace && c.rowBytes > getRowStride()) ||
      c.rowBytes < size_t{c.width} * static_cast<size_t>(channels)) {
    dib_.reset();
    return nullptr;
  }
  const size_t height = c.height;
  const size_t stride = getRowStride();
  bool ok = false;
  if (inPlace) {
    // Rows in place, bottom-up: libpng writes every pixel where it belongs.
    c.rows.reset(new (std::nothrow) png_bytep[height]);
    if (c.rows) {
      // With height 3, file row 0 goes to DIB row 2 and file row 2 to DIB row 0.
      for (size_t i = 0; i < height; ++i) c.rows[i] = dibBits_ + (height - 1 - i) * stride;
      ok = readImage(c);
    }
  } else if (!c.interlaced) {
    // One row at a time through a one-row buffer, composited into its DIB row.
    c.imageData.reset(new (std::nothrow) uint8_t[c.rowBytes]);
    ok = c.imageData != nullptr;
    for (size_t i = 0; ok && i < height; ++i) {
      ok = readRow(c, c.imageData.get());
      if (ok) composite(c.imageData.get(), dibBits_ + (height - 1 - i) * stride, c.width, bg);
    }
    ok = ok && readEnd(c);
  } else {
    // The passes of an interlaced image refine the whole picture: it needs one full buffer.
    auto bytes = checkedMul(c.rowBytes, height);
    // The buffer must fit in what the DIB leaves of the budget; min makes that remainder 0 for a
    // DIB above the budget, where a plain subtraction would wrap to a huge number.
    if (!bytes || *bytes > kMemoryBudget - std::min(kMemoryBudget, dib_->size())) {
      failureReason_ = "its interlaced rows need more memory than the budget of " +
                       std::to_string(kMemoryBudget >> 20) + " MiB";
      dib_.reset();
      return nullptr;
    }
    c.imageData.reset(new (std::nothrow) uint8_t[*bytes]);
    c.rows.reset(new (std::nothrow) png_bytep[height]);
    if (c.imageData && c.rows) {
      for (size_t i = 0; i < height; ++i) c.rows[i] = c.imageData.get() + i * c.rowBytes;
      ok = readImage(c);
      for (size_t i = 0; ok && i < height; ++i)
        composite(c.rows[i], dibBits_ + (height - 1 - i) * stride, c.width, bg);
    }
  }
  c.rows.reset();
  c.imageData.reset();
  // A picture that broke off is dropped whole, unlike in JpegReader, which keeps the rows it got.
  if (!ok) {
    c.destroy();
    dib_.reset();
    return nullptr;
  }
  dibBits_ = nullptr;
  return std::move(dib_);
}

}  // namespace quillon
