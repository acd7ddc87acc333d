#include "convert/ConversionMemory.h"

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

std::string pictureMemoryReason(int width, int height, uint64_t least, uint64_t budget) {
  return "converting its pictures of " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
         " pixels needs " + std::to_string((least + (uint64_t{1} << 20) - 1) >> 20) +
         " MiB, more than the memory budget of " + std::to_string(budget >> 20) + " MiB (see --memory)";
}

}  // namespace quillon
