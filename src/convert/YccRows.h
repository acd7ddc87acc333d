#pragma once

// libjpeg's colour conversion and 2 × 2 chroma reduction, reproduced to the bit, so that a picture
// can be handed to the compressor as finished planes (made on another thread while it codes) and
// still give the stream its own conversion gives.

#include <cstdint>

namespace quillon {

enum class ChannelOrder { kRgb, kBgr };

/// Samples per chroma plane row that libjpeg reads for a picture `width` pixels wide: half the
/// width rounded up, then to whole 8-sample blocks. Luma rows are twice that (a whole number of
/// 16-pixel units, at least what libjpeg reads of them).
[[nodiscard]] constexpr int chromaPlaneWidth(int width) { return (width + 15) / 16 * 8; }

/// True when this build has the row kernel and the processor runs it (x86-64 with AVX2).
[[nodiscard]] bool yccRowsAvailable();

/// Two picture rows of `width` pixels (3 bytes each, in `order`) → two luma rows of
/// 2 × chromaPlaneWidth(width) samples and one blue- and one red-difference row of
/// chromaPlaneWidth(width) samples. Columns beyond the picture repeat its last pixel, as libjpeg
/// pads its right edge. Only call when yccRowsAvailable().
void yccRowPair(ChannelOrder order, int width, const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr);

}  // namespace quillon
