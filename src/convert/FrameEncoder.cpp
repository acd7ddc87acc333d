#include "convert/FrameEncoder.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <thread>

#include "base/AtomicFile.h"
#include "base/Checked.h"
#include "base/PixelRows.h"
#include "convert/FittedHuffman.h"
#include "convert/JpegBuffer.h"
#include "convert/PlaneFeed.h"

namespace quillon {
namespace {

constexpr const char* kInvalidInput = "Invalid input data";
constexpr const char* kInvalidBitCount = "Invalid bitmap bit count";

int tableEntriesFor(int bitCount) {
  switch (bitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    case 16:
    case 24:
    case 32:
      return 0;
    default:
      return -1;
  }
}

/// Where a DIB's pixel rows are and how long they are, checked against the block's size so that
/// no row is read outside it.
struct DibLayout {
  BitmapInfoHeader header;
  const uint8_t* table = nullptr;
  const uint8_t* bits = nullptr;
  size_t stride = 0;
};

/// Nothing when the DIB cannot be read as uncompressed rows of a supported depth; the error text
/// says which.
std::optional<DibLayout> layoutOf(const PackedDib& dib, std::string& error) {
  if (dib.size() < BitmapInfoHeader::kSize) {
    error = kInvalidInput;
    return std::nullopt;
  }
  DibLayout l;
  l.header = dib.header();
  int entries = tableEntriesFor(l.header.biBitCount);
  if (entries < 0) {
    error = kInvalidBitCount;
    return std::nullopt;
  }
  // Compressed rows (run lengths, colour masks) never reach us: the readers decode them. What
  // still carries them is refused rather than read as noise.
  if (l.header.biWidth <= 0 || l.header.biHeight <= 0 || l.header.biCompression != 0 ||
      l.header.biSize < BitmapInfoHeader::kSize) {
    error = kInvalidInput;
    return std::nullopt;
  }
  l.stride = PackedDib::rowStride(l.header.biWidth, l.header.biBitCount);
  auto offset = checkedAdd(l.header.biSize, 4 * static_cast<size_t>(entries));
  auto pixelBytes = checkedMul(l.stride, static_cast<size_t>(l.header.biHeight));
  auto end = offset && pixelBytes ? checkedAdd(*offset, *pixelBytes) : std::nullopt;
  if (l.stride == 0 || !end || *end > dib.size()) {
    error = kInvalidInput;
    return std::nullopt;
  }
  l.table = dib.data() + l.header.biSize;
  l.bits = dib.data() + *offset;
  return l;
}

/// Picture row `row`, counted from the top: the rows are stored bottom-up.
const uint8_t* rowFromTop(const DibLayout& l, int row) {
  return l.bits + l.stride * static_cast<size_t>(l.header.biHeight - 1 - row);
}

void convertRow(const DibLayout& l, const uint8_t* src, uint8_t* out) {
  RowFormat format = RowFormat::plain(l.header.biBitCount);
  // The layout holds every entry of the depth's table.
  format.palette = {l.table, static_cast<size_t>(std::max(tableEntriesFor(l.header.biBitCount), 0)), 4};
  format.fiveBits = FiveBitWidening::kFullRange;
  format.rgbOut = true;
  widenRow(format, src, l.header.biWidth, out);
}

/// libjpeg's default error handler ends the process; ours jumps back to the encoder with the
/// library's message so that one bad picture fails one conversion, not the program.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}

void ignoreMessage(j_common_ptr, int) {}

/// A destination that grows a caller's vector, so the stream is made in memory with no working
/// file and no copy afterwards.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out;
};

void initDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->out->data();
  dest->pub.free_in_buffer = dest->out->size();
}

boolean growDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  size_t used = dest->out->size();
  resizeOrQuit(cinfo, *dest->out, used * 2);
  dest->pub.next_output_byte = dest->out->data() + used;
  dest->pub.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

// The helper takes a while to wake; a picture smaller than this is mostly done before it helps
// (a 640 × 480 video converts no faster with it).
constexpr long kFeedMinPixels = 1280L * 720L;

bool worthAFeed(const DibLayout& layout) {
  static const bool spareCore = std::thread::hardware_concurrency() >= 2;
  return spareCore && static_cast<long>(layout.header.biWidth) * layout.header.biHeight >= kFeedMinPixels;
}

/// The planes made on a second thread: 24-bit rows are read in place, every other depth goes
/// through the same row conversion as the single-threaded path.
std::unique_ptr<PlaneFeed> startFeed(const DibLayout& layout) {
  const int width = layout.header.biWidth, height = layout.header.biHeight;
  if (layout.header.biBitCount == 24)
    return PlaneFeed::start(width, height, ChannelOrder::kBgr,
                            [layout](int row, uint8_t*) { return rowFromTop(layout, row); });
  return PlaneFeed::start(width, height, ChannelOrder::kRgb, [layout](int row, uint8_t* scratch) {
    convertRow(layout, rowFromTop(layout, row), scratch);
    return const_cast<const uint8_t*>(scratch);
  });
}

/// libjpeg takes finished planes only with the sampling its defaults give RGB input; anything else
/// goes through its own conversion.
bool takesPlanes(const jpeg_compress_struct& cinfo) {
  const jpeg_component_info* c = cinfo.comp_info;
  return cinfo.num_components == 3 && cinfo.jpeg_color_space == JCS_YCbCr && c[0].h_samp_factor == 2 &&
         c[0].v_samp_factor == 2 && c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 &&
         c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
}

/// Starts the compression, with the tables fitted to the picture if asked: in the library's one
/// pass where our coder can take the symbols over, else by the library's own second pass.
void startCompress(jpeg_compress_struct& cinfo, bool fitTables, FittedScratch& scratch) {
  cinfo.optimize_coding = fitTables && !fitsInOnePass(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // Should it decline all the same, the stream keeps the default tables: the same pixels.
  if (fitTables && !cinfo.optimize_coding) (void)codeWithFittedTables(cinfo, scratch);
}

/// The library's own path: rows handed over as they are (24 bits, read in place as blue-green-red)
/// or converted to red-green-blue first.
void writeScanlines(jpeg_compress_struct& cinfo, const DibLayout& layout, bool fitTables,
                    FittedScratch& scratch) {
  const int width = layout.header.biWidth;
  const int height = layout.header.biHeight;
  const bool inPlace = layout.header.biBitCount == 24;
  startCompress(cinfo, fitTables, scratch);
  auto rows = static_cast<JSAMPARRAY>((*cinfo.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, sizeof(JSAMPROW) * static_cast<size_t>(height)));
  if (inPlace) {
    for (int r = 0; r < height; ++r) rows[r] = const_cast<JSAMPROW>(rowFromTop(layout, r));
  } else {
    const JDIMENSION rowBytes = static_cast<JDIMENSION>(3 * width);
    JSAMPARRAY image = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                  rowBytes, static_cast<JDIMENSION>(height));
    for (int r = 0; r < height; ++r) {
      rows[r] = image[r];
      convertRow(layout, rowFromTop(layout, r), image[r]);
    }
  }
  jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(height));
}

/// Runs one compression. Only trivially destructible locals live between setjmp and the library
/// calls, so a long jump skips no destructor; the vector, the feed and the scratch are the caller's.
bool compress(const DibLayout& layout, const JpegOptions& options, PlaneFeed* feed, std::vector<uint8_t>& out,
              std::string& error, FittedScratch& scratch) {
  // A guess near the size of a quality-50 picture (half a bit per pixel) keeps regrowth to a
  // step or two; a larger one costs fresh pages that are zeroed and never used.
  try {
    out.resize(std::max<size_t>(
        4096, static_cast<size_t>(layout.header.biWidth) * static_cast<size_t>(layout.header.biHeight) / 16));
  } catch (const std::bad_alloc&) {
    error = "Out of memory";
    return false;
  }
  jpeg_compress_struct cinfo;
  ErrorManager jerr;
  VectorDestination dest;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = onError;
  jerr.pub.emit_message = ignoreMessage;
  if (setjmp(jerr.jump)) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&cinfo), message);
    error = message;
    jpeg_destroy_compress(&cinfo);
    out.clear();
    return false;
  }
  jpeg_create_compress(&cinfo);

  const int width = layout.header.biWidth;
  const int height = layout.header.biHeight;
  dest.out = &out;
  dest.pub.init_destination = initDestination;
  dest.pub.empty_output_buffer = growDestination;
  dest.pub.term_destination = termDestination;
  cinfo.dest = &dest.pub;

  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  // 24-bit rows are blue-green-red already: libjpeg-turbo reads them in place, which gives the
  // same stream as converting them to red-green-blue first, without the copy.
  const bool inPlace = layout.header.biBitCount == 24;
  cinfo.in_color_space = inPlace ? JCS_EXT_BGR : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (options.chroma == ChromaSampling::k444) {
    cinfo.comp_info[0].h_samp_factor = 1;
    cinfo.comp_info[0].v_samp_factor = 1;
  }
  // Fitted tables still leave a baseline stream: every code is kept within 16 bits.
  if (feed && takesPlanes(cinfo)) {
    // The same stream as the conversion below would give: the feed reproduces libjpeg's own.
    cinfo.raw_data_in = TRUE;
    startCompress(cinfo, options.optimizeTables, scratch);
    JSAMPROW luma[PlaneFeed::kBandRows], cb[PlaneFeed::kBandRows / 2], cr[PlaneFeed::kBandRows / 2];
    JSAMPARRAY planes[3] = {luma, cb, cr};
    for (int band = 0; band < feed->bandCount(); ++band) {
      feed->waitForBand(band, luma, cb, cr);
      jpeg_write_raw_data(&cinfo, planes, PlaneFeed::kBandRows);
      feed->releaseBand(band);
    }
  } else {
    writeScanlines(cinfo, layout, options.optimizeTables, scratch);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

bool compressPicture(const DibLayout& layout, const JpegOptions& options, JpegFeed how,
                     std::vector<uint8_t>& out, std::string& error, FittedScratch* scratch = nullptr) {
  std::unique_ptr<PlaneFeed> feed;
  // The feed makes 4:2:0 planes only; full-resolution colour goes through the library's own
  // conversion, so no thread is woken for planes nobody takes.
  const bool planesTaken = options.chroma == ChromaSampling::k420;
  if (planesTaken && (how == JpegFeed::kPlanes || (how == JpegFeed::kAuto && worthAFeed(layout))))
    feed = startFeed(layout);
  FittedScratch own;
  return compress(layout, options, feed.get(), out, error, scratch ? *scratch : own);
}

bool validOptions(const JpegOptions& options) { return options.quality >= 0 && options.quality <= 100; }

}  // namespace

uint32_t expand555(uint16_t pixel) {
  auto five = [](unsigned v) -> uint32_t { return widenChannel(v & 31, 5, FiveBitWidening::kFullRange); };
  return five(pixel >> 10) << 16 | five(pixel >> 5) << 8 | five(pixel);
}

Status dibToRgbRows(const PackedDib* dib, int rowBytes, uint8_t* const* rows) {
  if (!dib || rowBytes <= 0) return fail(kInvalidInput);
  std::string error;
  auto layout = layoutOf(*dib, error);
  if (!layout) return fail(std::move(error));
  if (rowBytes < 3 * layout->header.biWidth) return fail(kInvalidInput);
  const int height = layout->header.biHeight;
  for (int r = 0; r < height; ++r) convertRow(*layout, rowFromTop(*layout, r), rows[r]);
  return {};
}

Status encodeJpegMemory(const PackedDib* dib, const JpegOptions& options, std::vector<uint8_t>& jpeg) {
  return encodeJpegMemoryUsing(JpegFeed::kAuto, dib, options, jpeg);
}

Status encodeJpegMemoryUsing(JpegFeed how, const PackedDib* dib, const JpegOptions& options,
                             std::vector<uint8_t>& jpeg) {
  jpeg.clear();
  if (!validOptions(options) || !dib) return fail(kInvalidInput);
  std::string error;
  auto layout = layoutOf(*dib, error);
  if (!layout) return fail(std::move(error));
  // The library's warnings fail the picture as its errors do.
  if (!compressPicture(*layout, options, how, jpeg, error) || !error.empty()) return fail(std::move(error));
  return {};
}

Status encodeJpegFrame(const VideoFrame& frame, const JpegOptions& options, std::vector<uint8_t>& jpeg,
                       FittedScratch* scratch) {
  jpeg.clear();
  if (!validOptions(options) || !frame.pixels) return fail(kInvalidInput);
  DibLayout layout;
  layout.header.biWidth = frame.width;
  layout.header.biHeight = frame.height;
  layout.header.biBitCount = static_cast<uint16_t>(frame.bitsPerPixel);
  layout.bits = frame.pixels.get();
  layout.stride = static_cast<size_t>(frame.stride);
  const auto rows = checkedMul(layout.stride, static_cast<size_t>(frame.height > 0 ? frame.height : 0));
  if (frame.bitsPerPixel != 24 || frame.width <= 0 || frame.height <= 0 || frame.byteSize < 0 ||
      layout.stride < PackedDib::rowStride(frame.width, 24) || !rows ||
      *rows > static_cast<size_t>(frame.byteSize))
    return fail(kInvalidInput);
  std::string error;
  if (!compressPicture(layout, options, JpegFeed::kAuto, jpeg, error, scratch) || !error.empty())
    return fail(std::move(error));
  return {};
}

Status encodeJpegFile(const PackedDib* dib, const JpegOptions& options, const std::string& path) {
  if (!validOptions(options) || !dib || path.empty()) return fail(kInvalidInput);
  AtomicFile file(path);
  if (!file.open()) return fail("Cannot open " + path);
  std::vector<uint8_t> jpeg;
  if (Status encoded = encodeJpegMemory(dib, options, jpeg); !encoded) return encoded;
  if (std::fwrite(jpeg.data(), 1, jpeg.size(), file.stream()) != jpeg.size() || !file.commit().ok())
    return fail("Cannot open " + path);
  return {};
}

}  // namespace quillon
