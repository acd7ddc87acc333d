#pragma once

// How much room a picture's rows need while a decoded picture is converted into them. Free of
// FFmpeg types, so that the sources above the platform layer can size their records by it.

#include <cstddef>

namespace quillon {

/// Bytes that bottom-up BGR rows of a width × height picture must span for a decoded picture to
/// be converted straight into them: the converter writes rows padded to whole blocks of pixels,
/// then packs them to the DIB stride in place. 0 when the size does not fit in size_t. Rows
/// given less room are filled through a scratch picture instead, at the cost of a copy and
/// of that picture's memory.
[[nodiscard]] size_t conversionRoom(int width, int height);

}  // namespace quillon
