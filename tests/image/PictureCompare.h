#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/PackedDib.h"

namespace quillon::test {

/// A P5 (gray) or P6 (RGB) file: rows top-down, no padding.
struct Pnm {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> samples;
};

[[nodiscard]] std::string fixturePath(const std::string& family, const std::string& name);
[[nodiscard]] Pnm readPnm(const std::string& path);

/// Pixel (x, y), y = 0 the top row, of a built-form DIB: B, G, R(, A).
[[nodiscard]] const uint8_t* dibPixel(const PackedDib& dib, int x, int y);

/// The DIB is the built form of the picture's size at `bits` per pixel, and every pixel's
/// B, G, R is within `tolerance` of the picture's (a gray picture stands for B = G = R).
[[nodiscard]] ::testing::AssertionResult dibMatches(const PackedDib* dib, const Pnm& expected,
                                                    int tolerance = 0, int bits = 24);

}  // namespace quillon::test
