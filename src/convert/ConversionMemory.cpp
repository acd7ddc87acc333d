#include "convert/ConversionMemory.h"

#include <algorithm>

#include "base/Limits.h"
#include "base/PackedDib.h"

namespace quillon {

ConversionMemory conversionMemoryFor(VideoSource& source, int width, int height, const JpegOptions& options) {
  const VideoSource::DecodingMemory decoding = source.decodingMemory();
  const uint64_t rows = uint64_t{PackedDib::rowStride(width, 24)} * static_cast<uint64_t>(height);
  ConversionMemory memory;
  memory.fixed = kConversionStateBytes + decoding.decoders;
  // A picture in flight is its rows and, once compressed, its JPEG stream, kept until its frame
  // is written: half the rows bounds a stream even at quality 100.
  memory.perPicture = decoding.perPicture + rows + rows / 2;
  // Fitted tables keep each block's symbols on the thread until the picture is coded.
  memory.perThread = decoding.perThread + (options.optimizeTables ? rows / 2 : 0);
  return memory;
}

uint64_t stillPictureMemory(int width, int height) {
  const uint64_t rows =
      uint64_t{PackedDib::rowStride(std::max(width, 0), 24)} * static_cast<uint64_t>(std::max(height, 0));
  // A still's own state is a movie of one frame. Beside the rows a reader holds up to twice as
  // much (a progressive JPEG's coefficients, two bytes for each of three samples a pixel), and
  // never more than the reader's budget.
  constexpr uint64_t kStillStateBytes = uint64_t{4} << 20;
  return kStillStateBytes + rows + std::min<uint64_t>(2 * rows, kMemoryBudget) + rows / 2;
}

std::string pictureMemoryReason(int width, int height, uint64_t least, uint64_t budget,
                                const char* pictures) {
  return std::string("converting its ") + pictures + " of " + std::to_string(width) + " \u00d7 " +
         std::to_string(height) + " pixels needs " + std::to_string((least + (uint64_t{1} << 20) - 1) >> 20) +
         " MiB, more than the memory budget of " + std::to_string(budget >> 20) + " MiB (see --memory)";
}

}  // namespace quillon
