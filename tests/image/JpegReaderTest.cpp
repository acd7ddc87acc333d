#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PictureCompare.h"
#include "image/ImageFile.h"
#include "support/JpegEncode.h"

namespace quillon {
namespace {

TEST(JpegReader, DecodesLikeTheLibrarysOwnTool) {
  struct Case {
    const char* jpeg;
    const char* decoded;  // what djpeg made of the same file
  };
  const Case kCases[] = {
      {"baseline.jpg", "baseline.ppm"},
      {"progressive.jpg", "progressive.ppm"},
      {"gray.jpg", "gray.pgm"},                      // three equal bytes per pixel
      {"truncated_half.jpg", "truncated_half.ppm"},  // cut in the scan data: still a picture
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.jpeg);
    ImageFile image(test::fixturePath("jpeg", c.jpeg));
    ASSERT_TRUE(image.load(false));
    EXPECT_TRUE(test::dibMatches(image.getDib(), test::readPnm(test::fixturePath("jpeg", c.decoded))));
    EXPECT_EQ(image.bitsPerPixel(), 24);
    EXPECT_EQ(image.compressionName(), "JPEG");
  }
}

/// A 16 × 8 four-component JPEG of two flat 8 × 8 patches, the way print tools write one (YCCK
/// with an Adobe marker, inks stored inverted) or plain CMYK without the marker.
std::vector<uint8_t> cmykJpeg(bool adobe, const uint8_t left[4], const uint8_t right[4]) {
  return test::encodeJpeg(
      16, 8, 4, JCS_CMYK,
      [adobe](jpeg_compress_struct& cinfo) {
        jpeg_set_colorspace(&cinfo, adobe ? JCS_YCCK : JCS_CMYK);
        cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
        // Full resolution in every component, so the patches keep sharp edges.
        for (int i = 0; i < cinfo.num_components; ++i)
          cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
        jpeg_set_quality(&cinfo, 100, TRUE);
      },
      [&](int, uint8_t* row) {
        for (int x = 0; x < 16; ++x)
          for (int c = 0; c < 4; ++c) row[x * 4 + c] = (x < 8 ? left : right)[c];
      });
}

TEST(JpegReader, CmykFilesGiveTheirColours) {
  struct Case {
    const char* name;
    bool adobe;
    uint8_t left[4], right[4];
  };
  // Left patch: full cyan ink (gives cyan); right: half black ink (gives mid gray).
  const Case kCases[] = {
      {"inverted YCCK with Adobe marker", true, {0, 255, 255, 255}, {255, 255, 255, 128}},
      {"plain CMYK", false, {255, 0, 0, 0}, {0, 0, 0, 127}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> jpeg = cmykJpeg(c.adobe, c.left, c.right);
    ImageFile image("cmyk.jpg");
    ASSERT_TRUE(image.loadBytes(jpeg, false));
    test::Pnm want{16, 8, 3, {}};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint8_t cyan[3] = {0, 255, 255}, gray[3] = {128, 128, 128};
        want.samples.insert(want.samples.end(), x < 8 ? cyan : gray, (x < 8 ? cyan : gray) + 3);
      }
    EXPECT_TRUE(test::dibMatches(image.getDib(), want, 4));
  }
}

}  // namespace
}  // namespace quillon
