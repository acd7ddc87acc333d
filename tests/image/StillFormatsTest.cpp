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

/// How a fixture's picture is shown turned or mirrored, as its file asks.
enum class Shown { AsStored, TurnedClockwise, TurnedAnticlockwise, UpsideDown };

/// The picture as shown: output (x, y) from stored (sx, sy).
test::Pnm shownAs(const test::Pnm& stored, Shown shown) {
  if (shown == Shown::AsStored) return stored;
  const bool quarter = shown != Shown::UpsideDown;
  const int w = quarter ? stored.height : stored.width, h = quarter ? stored.width : stored.height;
  return expected(w, h, [&](int x, int y) {
    int sx = x, sy = y;
    if (shown == Shown::TurnedClockwise) sx = y, sy = stored.height - 1 - x;
    if (shown == Shown::TurnedAnticlockwise) sx = stored.width - 1 - y, sy = x;
    if (shown == Shown::UpsideDown) sy = stored.height - 1 - y;
    const uint8_t* p = &stored.samples[(static_cast<size_t>(sy) * stored.width + sx) * 3];
    return Rgb{p[0], p[1], p[2]};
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
    Shown shown = Shown::AsStored;  ///< as the file's orientation tag or transform properties ask
    const char* note = "";
    const char* toolsFile = nullptr;  ///< whose tool decode is the stored picture, when not the file's own
  };
  const Case kCases[] = {
      {"lossless.webp", "WebP lossless", plain, 0},
      {"lossy.webp", "WebP", nullptr, 0},
      {"alpha.webp", "WebP lossless", composited, 1},
      {"turned6.webp", "WebP lossless", plain, 0, Shown::TurnedClockwise},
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
      // libtiff hands alpha over premultiplied; it is composited as such, to within rounding.
      {"alpha.tif", "TIFF", composited, 1},
      {"two_pages.tif", "TIFF", plain, 0, Shown::AsStored,
       "the TIFF file holds 2 pages; the movie shows the first"},
      {"turned6.tif", "TIFF", plain, 0, Shown::TurnedClockwise},
      // 10 bits are brought to 8 as the tool's 16-bit output is by our PNG reader, to within 1.
      {"lossless.heic", "HEIF", nullptr, 0},
      {"alpha.heic", "HEIF", nullptr, 1},
      {"ten_bit.heic", "HEIF", nullptr, 1},
      {"lossless.avif", "AVIF", nullptr, 0},
      {"ten_bit.avif", "AVIF", nullptr, 1},
      // libheif applies the turn (irot) and the mirror (imir) itself: the picture of the file
      // without them, turned here.
      {"turned.heic", "HEIF", nullptr, 0, Shown::TurnedAnticlockwise, "", "lossless.heic"},
      // imir mode 0 swaps top and bottom, as libheif and browsers read it.
      {"mirrored.avif", "AVIF", nullptr, 0, Shown::UpsideDown, "", "lossless.avif"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    ImageFile image(test::fixturePath("stills", c.file));
    ASSERT_TRUE(image.load(false)) << image.failureReason();
    EXPECT_EQ(image.compressionName(), c.compression);
    EXPECT_EQ(image.note(), c.note);
    const test::Pnm want =
        shownAs(c.at ? expected(kW, kH, c.at) : toolsPicture(c.toolsFile ? c.toolsFile : c.file), c.shown);
    EXPECT_TRUE(test::dibMatches(image.getDib(), want, c.tolerance));
  }
}

}  // namespace
}  // namespace quillon
