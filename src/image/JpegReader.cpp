#include "image/JpegReader.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "base/FileKind.h"
#include "base/Limits.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace quillon {
namespace {

/// Every scan of a progressive picture passes over the whole picture again, so a file repeating
/// scans costs time without bound; encoders write about ten, and a few hundred is generous.
constexpr int kMaxScans = 256;
/// A scan costs in proportion to the 8 × 8 blocks of the components it holds, up to some 50 ns a
/// block where it refines every coefficient, and a scan of a flat picture is a few bytes at any
/// size. So the blocks of all scans together are bounded too, to about two seconds of work: the
/// standard ten-scan script of the largest picture the memory budget admits needs half of it.
constexpr uint64_t kMaxScanBlocks = uint64_t{48} << 20;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  /// Set when the decode was stopped on purpose; the picture is then not kept in part.
  bool tooManyScans = false;
  bool tooMuchWork = false;
  int countedScan = 0;      ///< the last scan whose blocks are in scanBlocks
  uint64_t scanBlocks = 0;  ///< blocks of the scans met so far
};

[[noreturn]] void jumpOnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

/// libjpeg calls this between pieces of work, and once a scan's header is read before any of its
/// rows: it is the one place to stop a scan flood.
void limitScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (d->input_scan_number > kMaxScans) {
    errors->tooManyScans = true;
    jumpOnError(cinfo);
  }
  if (d->input_scan_number == errors->countedScan) return;
  errors->countedScan = d->input_scan_number;
  for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
    if (const jpeg_component_info* c = d->cur_comp_info[i])
      errors->scanBlocks += uint64_t{c->width_in_blocks} * c->height_in_blocks;
  if (errors->scanBlocks > kMaxScanBlocks) {
    errors->tooMuchWork = true;
    jumpOnError(cinfo);
  }
}
void noMessage(j_common_ptr, int) {}
void noOutput(j_common_ptr) {}

/// libjpeg's messages stay silent and its errors long-jump back to the reader's setjmp.
void silenceErrors(jpeg_decompress_struct& cinfo, ErrorManager& errors) {
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jumpOnError;
  errors.pub.emit_message = noMessage;
  errors.pub.output_message = noOutput;
}

constexpr int kBatchRows = 16;

/// Cameras write their Exif block, with the Orientation tag, as an APP1 segment.
constexpr int kExifMarker = JPEG_APP0 + 1;

uint8_t scale(unsigned a, unsigned b) { return static_cast<uint8_t>((a * b + 127) / 255); }

/// One CMYK row to B, G, R. Files with an Adobe marker (what print tools write) hold the inks
/// inverted, 255 meaning no ink; others hold them plainly.
void cmykToBgr(const uint8_t* cmyk, uint8_t* bgr, unsigned width, bool inverted) {
  for (unsigned x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    bgr[0] = scale(y, k);
    bgr[1] = scale(m, k);
    bgr[2] = scale(c, k);
  }
}

}  // namespace

JpegReader::JpegReader() = default;
JpegReader::~JpegReader() = default;

bool JpegReader::open(const std::string& path) {
  jpegPath_ = path;
  inMemory_ = false;
  ready_ = true;
  if (const Result<RegularFile> stream = openRegularFile(path)) readFrameSize(stream->get());
  return true;
}

bool JpegReader::openBytes(std::span<const uint8_t> bytes) {
  bytes_ = bytes;
  inMemory_ = true;
  ready_ = true;
  readFrameSize(nullptr);
  return true;
}

// Read ahead of decoding, so that the picture's size can be weighed before its memory is taken;
// a header that cannot be read leaves the size unknown and decode tells why. Like decompress,
// this holds nothing with a destructor, for libjpeg long-jumps out of it on an error.
void JpegReader::readFrameSize(std::FILE* stream) {
  jpegWidth_ = jpegHeight_ = -1;
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  silenceErrors(cinfo, errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  jpeg_create_decompress(&cinfo);
  if (stream)
    jpeg_stdio_src(&cinfo, stream);
  else
    jpeg_mem_src(&cinfo, bytes_.data(), static_cast<unsigned long>(bytes_.size()));
  if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
    jpegWidth_ = static_cast<int>(cinfo.image_width);
    jpegHeight_ = static_cast<int>(cinfo.image_height);
  }
  jpeg_destroy_decompress(&cinfo);
}

void JpegReader::close() {
  ready_ = false;
  bytes_ = {};
}

std::unique_ptr<PackedDib> JpegReader::decode(bool) {
  if (!ready_) return nullptr;
  ready_ = false;
  FilePtr stream;
  if (!inMemory_) {
    Result<RegularFile> opened = openRegularFile(jpegPath_);
    if (!opened) return nullptr;
    stream = std::move(opened).value();
  }
  failureReason_.clear();
  if (!decompress(stream.get())) dib_.reset();
  dibBits_ = nullptr;
  return std::move(dib_);
}

// libjpeg reports errors by long-jumping back here, so this function holds nothing with a
// destructor: the DIB lives in dib_, the CMYK row in libjpeg's own pool.
bool JpegReader::decompress(std::FILE* stream) {
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  silenceErrors(cinfo, errors);
  jpeg_progress_mgr progress{};
  progress.progress_monitor = limitScans;
  rowsWritten_ = 0;
  if (setjmp(errors.jump)) {
    // libjpeg gives up on a picture whose buffers pass its memory limit with "backing store not
    // supported": only the budget can have made it give up there.
    const bool overBudget =
        errors.pub.msg_code == JERR_NO_BACKING_STORE || errors.pub.msg_code == JERR_OUT_OF_MEMORY;
    const std::string size =
        std::to_string(cinfo.image_width) + " \u00d7 " + std::to_string(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    if (errors.tooManyScans) {
      failureReason_ = "it has more than " + std::to_string(kMaxScans) + " scans";
      return false;
    }
    if (errors.tooMuchWork) {
      failureReason_ = "its first " + std::to_string(errors.countedScan) + " scans already go over its " +
                       size + " pixels more often than decoding one picture may take";
      return false;
    }
    if (overBudget) {
      failureReason_ =
          "decoding it needs more memory than the budget of " + std::to_string(kMemoryBudget >> 20) + " MiB";
      return false;
    }
    return keepPartialPicture();
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress;
  if (stream)
    jpeg_stdio_src(&cinfo, stream);
  else
    jpeg_mem_src(&cinfo, bytes_.data(), static_cast<unsigned long>(bytes_.size()));
  jpeg_save_markers(&cinfo, kExifMarker, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  orientation_ = 0;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m && orientation_ == 0; m = m->next)
    if (m->marker == kExifMarker)
      orientation_ = exifOrientation(std::span<const uint8_t>(m->data, m->data_length));

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // libjpeg-turbo writes B, G, R directly, expanding grayscale itself.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  cinfo.quantize_colors = FALSE;
  jpeg_calc_output_dimensions(&cinfo);
  jpegWidth_ = static_cast<int>(cinfo.output_width);
  jpegHeight_ = static_cast<int>(cinfo.output_height);
  if (!createDib(24)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // A progressive picture is held whole as coefficients while its scans arrive: with the
  // picture itself, that must fit the budget.
  cinfo.mem->max_memory_to_use = static_cast<long>(kMemoryBudget - std::min(kMemoryBudget, dib_->size()));
  if (cinfo.mem->max_memory_to_use == 0) cinfo.mem->max_memory_to_use = 1;
  jpeg_start_decompress(&cinfo);

  const size_t stride = getRowStride();
  const unsigned height = cinfo.output_height;
  if (cmyk) {
    const bool inverted = cinfo.saw_Adobe_marker;
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * 4, 1);
    while (cinfo.output_scanline < height) {
      uint8_t* out = dibBits_ + (height - 1 - cinfo.output_scanline) * stride;
      if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
      cmykToBgr(row[0], out, cinfo.output_width, inverted);
      ++rowsWritten_;
    }
  } else {
    // Bottom-up row pointers, so the library writes every row into its final place.
    JSAMPROW rows[kBatchRows];
    while (cinfo.output_scanline < height) {
      const unsigned first = cinfo.output_scanline;
      const unsigned count = std::min<unsigned>(kBatchRows, height - first);
      for (unsigned i = 0; i < count; ++i) rows[i] = dibBits_ + (height - 1 - first - i) * stride;
      const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, count);
      if (got == 0) break;
      rowsWritten_ += static_cast<int>(got);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return keepPartialPicture();
}

bool JpegReader::keepPartialPicture() {
  if (!dib_ || rowsWritten_ <= 0) return false;
  // The rows below the last one delivered are the lowest DIB rows.
  const size_t missing = static_cast<size_t>(jpegHeight_ - rowsWritten_);
  std::memset(dibBits_, 0, missing * getRowStride());
  return true;
}

}  // namespace quillon
