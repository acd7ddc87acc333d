#pragma once

#include "player/SwfBitReader.h"
#include "player/SwfMovie.h"

namespace quillon::swfparse {

/// Reads shape records up to the end record. Glyphs pass shapeVersion 1 and have no style lists;
/// their fill number 1 means "the glyph's colour".
[[nodiscard]] bool readShapeRecords(SwfBitReader& r, SwfShape& shape, int shapeVersion, unsigned fillBits,
                                    unsigned lineBits, bool glyph);

}  // namespace quillon::swfparse
