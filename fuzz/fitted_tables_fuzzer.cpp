// Any bytes as a picture for the fitted-table coder: the first four give its width, height,
// quality and sampling and the feed it goes through, the rest its pixels (repeated to fill it).
// The stream must be libjpeg's own optimised stream to the byte and decode without a warning.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/FrameEncoder.h"
#include "convert/YccRows.h"
#include "support/JpegDecode.h"
#include "support/JpegEncode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int width = 1 + data[0], height = 1 + data[1], quality = data[2] % 101;
  const bool fullColour = data[3] & 1;
  const bool planes = (data[3] & 2) && !fullColour && quillon::yccRowsAvailable();
  const uint8_t* pixels = data + 4;
  const size_t count = size - 4;
  const auto sample = [&](size_t i) { return count ? pixels[i % count] : uint8_t{0}; };

  const size_t stride = quillon::PackedDib::rowStride(width, 24);
  auto dib =
      quillon::PackedDib::allocate(quillon::BitmapInfoHeader::kSize + stride * static_cast<size_t>(height));
  quillon::BitmapInfoHeader header;
  header.biWidth = width;
  header.biHeight = height;
  header.biBitCount = 24;
  dib->setHeader(header);
  uint8_t* rows = dib->data() + quillon::BitmapInfoHeader::kSize;
  std::vector<uint8_t> rgb(3 * static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // DIB rows bottom-up, blue first; the library's input top-down, red first.
    uint8_t* row = rows + stride * static_cast<size_t>(height - 1 - y);
    for (size_t x = 0; x < stride; ++x) row[x] = 0;
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      for (size_t c = 0; c < 3; ++c) {
        rgb[3 * i + c] = sample(3 * i + c);
        row[3 * static_cast<size_t>(x) + 2 - c] = rgb[3 * i + c];
      }
    }
  }

  std::vector<uint8_t> fitted;
  const quillon::JpegOptions options(
      quality, true, fullColour ? quillon::ChromaSampling::k444 : quillon::ChromaSampling::k420);
  if (!quillon::encodeJpegMemoryUsing(planes ? quillon::JpegFeed::kPlanes : quillon::JpegFeed::kScanlines,
                                      dib.get(), options, fitted))
    __builtin_trap();
  if (fitted != quillon::test::encodeJpegOptimised(width, height, rgb.data(), quality, fullColour))
    __builtin_trap();
  long warnings = -1;
  if (quillon::test::decodeJpeg(fitted, &warnings).width != width || warnings != 0) __builtin_trap();
  return 0;
}
