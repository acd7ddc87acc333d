#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "PictureCompare.h"
#include "image/ImageFile.h"

namespace quillon {
namespace {

// The picture every fixture of tests/data/stills holds (see make_stills.py there): 13 × 9, red
// growing to the right, green downwards; the alpha fixtures opaque on the left, half in the
// middle, clear on the right.
constexpr int kW = 13, kH = 9;
struct Rgb {
  int r, g, b;
};
Rgb picture(int x, int y) { return {x * 255 / (kW - 1), y * 255 / (kH - 1), 64 + (x + y) * 8}; }
int alphaAt(int x) { return x < 4 ? 255 : x > 8 ? 0 : 128; }
/// Over the movie's grey, rounded as the readers round.
int over(int f, int a) {
  const int t = f * a + 205 * (255 - a) + 128;
  return (t + (t >> 8)) >> 8;
}

test::Pnm expected(int width, int height, const std::function<Rgb(int, int)>& at) {
  test::Pnm pnm{width, height, 3, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = at(x, y);
      pnm.samples.insert(pnm.samples.end(),
                         {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)});
    }
  return pnm;
}

/// What the library's own tool decoded from `file` (file + ".png" beside it), alpha composited
/// over the movie's grey.
test::Pnm toolsPicture(const std::string& file) {
  ImageFile png(test::fixturePath("stills", file + ".png"));
  if (!png.load(true)) return {};
  const PackedDib& dib = *png.getDib();
  const bool alpha = dib.header().biBitCount == 32;
  return expected(png.getWidth(), png.getHeight(), [&](int x, int y) {
    const uint8_t* p = test::dibPixel(dib, x, y);
    const int a = alpha ? p[3] : 255;
    return Rgb{over(p[2], a), over(p[1], a), over(p[0], a)};
  });
}

TEST(StillFormats, EachFileGivesItsPicture) {
  const auto plain = [](int x, int y) { return picture(x, y); };
  const auto composited = [](int x, int y) {
    const Rgb c = picture(x, y);
    const int a = alphaAt(x);
    return Rgb{over(c.r, a), over(c.g, a), over(c.b, a)};
  };
  struct Case {
    const char* file;
    const char* compression;
    std::function<Rgb(int, int)> at;  ///< null: what the library's tool decoded
    int tolerance;
    bool turned = false;  ///< shown a quarter turn clockwise, as its orientation tag asks
    const char* note = "";
  };
  const Case kCases[] = {
      {"lossless.webp", "WebP lossless", plain, 0},
      {"lossy.webp", "WebP", nullptr, 0},
      {"alpha.webp", "WebP lossless", composited, 1},
      {"rgb8.tif", "TIFF", plain, 0},
      {"rgb16.tif", "TIFF", plain, 0},
      {"gray8.tif", "TIFF",
       [](int x, int y) {
         const int v = picture(x, y).r;
         return Rgb{v, v, v};
       },
       0},
      {"palette8.tif", "TIFF",
       [](int x, int y) {
         const int v = std::min(255, (x + y) * 16);
         return Rgb{v, 0, 255 - v};
       },
       0},
      {"cmyk8.tif", "TIFF",
       [](int x, int y) {
         return x == 0 ? Rgb{0, 0, 0} : picture(x, y);
       },
       1},
      {"two_pages.tif", "TIFF", plain, 0, false, "the TIFF file holds 2 pages; the movie shows the first"},
      {"turned6.tif", "TIFF", plain, 0, true},
      // 10 bits are brought to 8 as the tool's 16-bit output is by our PNG reader, to within 1.
      {"lossless.heic", "HEIF", nullptr, 0},
      {"alpha.heic", "HEIF", nullptr, 1},
      {"ten_bit.heic", "HEIF", nullptr, 1},
      {"lossless.avif", "AVIF", nullptr, 0},
      {"ten_bit.avif", "AVIF", nullptr, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    ImageFile image(test::fixturePath("stills", c.file));
    ASSERT_TRUE(image.load(false)) << image.failureReason();
    EXPECT_EQ(image.compressionName(), c.compression);
    EXPECT_EQ(image.note(), c.note);
    const test::Pnm want = !c.at      ? toolsPicture(c.file)
                           : c.turned ? expected(kH, kW, [&](int x, int y) { return c.at(y, kH - 1 - x); })
                                      : expected(kW, kH, c.at);
    EXPECT_TRUE(test::dibMatches(image.getDib(), want, c.tolerance));
  }
}

}  // namespace
}  // namespace quillon
