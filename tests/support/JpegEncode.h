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

}  // namespace quillon::test
