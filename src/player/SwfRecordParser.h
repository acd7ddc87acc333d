#pragma once

#include <cstdint>

#include "player/SwfBitReader.h"
#include "player/SwfMovie.h"

/// The records that tags of several families share. Each reads through a bounded reader, so a
/// record cut short answers zeros and leaves the reader failed.
namespace quillon::swfparse {

[[nodiscard]] SwfRgba readRgb(SwfBitReader& r);
/// RGB, or RGBA where the tag's version carries alpha.
[[nodiscard]] SwfRgba readColor(SwfBitReader& r, bool withAlpha);
[[nodiscard]] SwfRectangle readRect(SwfBitReader& r);
[[nodiscard]] SwfTransform readMatrix(SwfBitReader& r);
[[nodiscard]] SwfColorTransform readColorTransform(SwfBitReader& r, bool withAlpha);

}  // namespace quillon::swfparse
