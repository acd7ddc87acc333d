#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon::bench {

enum class PixelOrder { Rgb, Bgr };

/// The floor every conversion benchmark compares with: libjpeg-turbo alone compressing
/// packed 8-bit pixel rows (top row first, rowBytes apart) to memory with the settings the frame
/// encoder uses. Answers the stream's size.
unsigned long compressAlone(const uint8_t* pixels, int width, int height, size_t rowBytes, PixelOrder order,
                            int quality);

}  // namespace quillon::bench
