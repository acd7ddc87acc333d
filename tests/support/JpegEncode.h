#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace quillon::test {

/// A JPEG stream compressed by libjpeg in memory from `height` rows of `width` × `components`
/// samples in `space`: `row(y, samples)` fills row y (top first), and `configure` sets the
/// compressor up after jpeg_set_defaults (sampling, colour space, markers, quality, progression).
[[nodiscard]] std::vector<uint8_t> encodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                              const std::function<void(jpeg_compress_struct&)>& configure,
                                              const std::function<void(int y, uint8_t* samples)>& row);

/// libjpeg's own stream with Huffman tables fitted to the picture (its optimize_coding pass), from
/// `height` top-down rows of `width` red, green, blue pixels with no padding, at `quality` with
/// baseline forced: 4:2:0 colour as the defaults give it, or full-resolution colour (4:4:4).
[[nodiscard]] std::vector<uint8_t> encodeJpegOptimised(int width, int height, const uint8_t* rgb, int quality,
                                                       bool fullColour);

}  // namespace quillon::test
