#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillon::test {

/// A decoded picture: rows top-down, three bytes red, green, blue per pixel, no padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  [[nodiscard]] const uint8_t* at(int x, int y) const {
    return rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
  }
};

/// Decodes a JPEG stream with libjpeg; an empty image when it is not one. `warnings`, when given,
/// receives how many warnings the library gave on the way (damaged entropy-coded data decodes with
/// warnings, not an error).
[[nodiscard]] RgbImage decodeJpeg(std::span<const uint8_t> jpeg, long* warnings = nullptr);

/// The frame header of a stream: which SOF marker it carries (0xC0 for baseline) and each
/// component's sampling byte (horizontal factor in the high nibble). Marker 0 when no frame header
/// comes before the scan.
struct JpegFrameHeader {
  int marker = 0;
  std::vector<uint8_t> sampling;
};
[[nodiscard]] JpegFrameHeader jpegFrameHeader(std::span<const uint8_t> jpeg);

/// Peak signal-to-noise ratio over all samples of two pictures of one size, in dB (99 when equal).
[[nodiscard]] double psnr(const RgbImage& a, const RgbImage& b);

}  // namespace quillon::test
