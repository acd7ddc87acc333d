#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "player/SwfMovie.h"

namespace quillon {

/// Parses an uncompressed SWF file ("FWS", any version) held in memory. Definitions and
/// display-list tags the preview understands are kept, all other tags are skipped by their
/// length. A file whose header or any tag is damaged — a length that runs past the end, a record
/// that runs past its tag — answers null: the preview then shows nothing rather than half a movie.
[[nodiscard]] std::unique_ptr<SwfMovie> parseSwf(std::span<const uint8_t> file);

/// A JPEG stream as libjpeg wants it: every EOI-SOI pair (FF D9 FF D8) taken out. That removes
/// the erroneous header some writers put before the stream and joins tables stored as a stream
/// of their own to the picture. Entropy-coded data never holds FF D9, so no picture data is hit.
[[nodiscard]] std::vector<uint8_t> joinJpegStreams(std::span<const uint8_t> tables,
                                                   std::span<const uint8_t> image);

}  // namespace quillon
