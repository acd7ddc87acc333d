#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "player/SwfMovie.h"

namespace quillon {

/// How much of a movie parseSwf keeps.
enum class SwfParseDepth {
  /// Everything the preview shows and plays.
  Whole,
  /// What the movie holds at a glance, in memory that stays small whatever the file: the header,
  /// the frames with their picture and stream-sound counts, the sound formats and sample counts,
  /// the video streams. No picture, sound or shape bytes and no display lists are kept, and the
  /// bodies of the pictures and sounds are not read, so a mapped file is barely paged in.
  Outline,
};

/// Parses an uncompressed SWF file ("FWS", any version) held in memory. Definitions and
/// display-list tags the preview understands are kept, all other tags are skipped by their
/// length. A file whose header or any tag is damaged — a length that runs past the end, a record
/// that runs past its tag — answers null: the preview then shows nothing rather than half a movie.
[[nodiscard]] std::unique_ptr<SwfMovie> parseSwf(std::span<const uint8_t> file,
                                                 SwfParseDepth depth = SwfParseDepth::Whole);

/// A JPEG stream as libjpeg wants it: every EOI-SOI pair (FF D9 FF D8) taken out. That removes
/// the erroneous header some writers put before the stream and joins tables stored as a stream
/// of their own to the picture. Entropy-coded data never holds FF D9, so no picture data is hit.
[[nodiscard]] std::vector<uint8_t> joinJpegStreams(std::span<const uint8_t> tables,
                                                   std::span<const uint8_t> image);

}  // namespace quillon
