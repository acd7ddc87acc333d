/*
 * Loads reference pictures and compares decoded DIBs with them. The two sides differ in layout: a
 * reference has its rows top-down, unpadded and in R, G, B order, a DIB bottom-up, padded and in
 * B, G, R order. dibPixel resolves the row order and padding, dibMatches the channel order.
 */
#include "PictureCompare.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quillon::test {

std::string fixturePath(const std::string& family, const std::string& name) {
  return std::string(QUILLON_TEST_DATA_DIR) + "/" + family + "/" + name;
}

Pnm readPnm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Pnm pnm;
  in >> magic >> pnm.width >> pnm.height >> maxValue;
  // Exactly one white space byte separates the header from the samples. Skipping more would
  // swallow samples with values such as 10 or 32.
  in.get();
  if (!in || maxValue != 255 || (magic != "P5" && magic != "P6")) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  pnm.channels = magic == "P6" ? 3 : 1;
  pnm.samples.resize(static_cast<size_t>(pnm.width) * pnm.height * pnm.channels);
  in.read(reinterpret_cast<char*>(pnm.samples.data()), static_cast<std::streamsize>(pnm.samples.size()));
  // The failure is recorded and the picture still returned at full size, with zeros where the file
  // ended.
  if (!in) ADD_FAILURE() << "short pixels in " << path;
  return pnm;
}

const uint8_t* dibPixel(const PackedDib& dib, int x, int y) {
  const BitmapInfoHeader h = dib.header();
  const size_t stride = PackedDib::rowStride(h.biWidth, h.biBitCount);
  // The top row is stored last. In a 3 × 2 picture at 24 bits the stride is 12, so pixel (1, 0)
  // lies at 12 + 3 = 15. The caller must keep x and y inside the picture.
  return dib.builtBits() + static_cast<size_t>(h.biHeight - 1 - y) * stride +
         static_cast<size_t>(x) * (h.biBitCount / 8);
}

::testing::AssertionResult dibMatches(const PackedDib* dib, const Pnm& expected, int tolerance, int bits) {
  if (!dib) return ::testing::AssertionFailure() << "no DIB";
  const BitmapInfoHeader h = dib->header();
  const size_t stride = PackedDib::rowStride(expected.width, bits);
  // Settles size and layout before any pixel is read, so the loops below stay within the DIB.
  if (h.biSize != 40 || h.biWidth != expected.width || h.biHeight != expected.height ||
      h.biBitCount != bits || h.biCompression != 0 || h.biSizeImage != stride * expected.height ||
      dib->size() < 40 + h.biSizeImage)
    return ::testing::AssertionFailure()
           << "header " << h.biWidth << "x" << h.biHeight << " bits " << h.biBitCount << " size "
           << h.biSizeImage << ", want " << expected.width << "x" << expected.height << " bits " << bits;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const uint8_t* got = dibPixel(*dib, x, y);
      const uint8_t* want =
          expected.samples.data() + (static_cast<size_t>(y) * expected.width + x) * expected.channels;
      for (int c = 0; c < 3; ++c) {
        // Channel 0 is blue in the DIB but third in the reference, hence 2 - c.
        const int wanted = expected.channels == 1 ? want[0] : want[2 - c];
        if (std::abs(got[c] - wanted) > tolerance)
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") B,G,R = " << int{got[0]} << "," << int{got[1]} << ","
                 << int{got[2]} << ", channel " << c << " should be " << wanted;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace quillon::test
