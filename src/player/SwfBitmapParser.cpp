/*
 * Turns picture tags into JPEG streams in the movie's dictionary. Shared tables wait in the
 * builder and are copied into each DefineBits picture as it is read, so their tag must come before
 * the pictures that need them.
 */
#include "player/SwfParser.h"

#include "player/SwfBitReader.h"
#include "player/SwfTagParsers.h"

namespace quillon {

std::vector<uint8_t> joinJpegStreams(std::span<const uint8_t> tables, std::span<const uint8_t> image) {
  std::vector<uint8_t> joined;
  joined.reserve(tables.size() + image.size());
  joined.insert(joined.end(), tables.begin(), tables.end());
  joined.insert(joined.end(), image.begin(), image.end());
  size_t out = 0;
  // Compacts in place: `out` never passes `in`, so no unread byte is overwritten. Searching after
  // the join also finds a pair split across the seam, FF D9 ending the tables and FF D8 opening
  // the image.
  for (size_t in = 0; in < joined.size();) {
    if (in + 3 < joined.size() && joined[in] == 0xFF && joined[in + 1] == 0xD9 && joined[in + 2] == 0xFF &&
        joined[in + 3] == 0xD8) {
      in += 4;
      continue;
    }
    joined[out++] = joined[in++];
  }
  joined.resize(out);
  return joined;
}

namespace swfparse {

bool readJpegTables(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  builder.jpegTables.assign(body.begin(), body.end());
  return true;
}

bool readDefineBits(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  uint16_t id = r.u16();
  std::span<const uint8_t> image;
  if (code == TagCode::DefineBitsJpeg3) {
    // The alpha plane after the JPEG stream is left out: the preview shows the colours.
    uint32_t jpegLength = r.u32();
    image = r.bytes(jpegLength);
  } else {
    image = r.rest();
  }
  if (!r.ok()) return false;
  builder.current.pictureBytes += image.size();
  // The bytes are counted before this for both depths; an outline keeps the id with an empty
  // bitmap.
  if (builder.outline) {
    builder.define(id, SwfBitmap{});
    return true;
  }
  // Only DefineBits leaves its tables to the movie's JPEGTables tag.
  std::span<const uint8_t> tables;
  if (code == TagCode::DefineBits) tables = builder.jpegTables;
  builder.define(id, SwfBitmap{joinJpegStreams(tables, image)});
  return true;
}

}  // namespace swfparse
}  // namespace quillon
