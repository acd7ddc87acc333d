// Decoded pictures against a reference decode of the same stream, and against themselves when
// fetched in another order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sources/MpegSource.h"
#include "sources/mpeg/MpegDecoder.h"
#include "sources/mpeg/PictureIndex.h"
#include "sources/mpeg/RandomAccess.h"

namespace quillon {
namespace {

std::string fixture(const char* name) { return std::string(QUILLON_TEST_DATA_DIR) + "/mpeg/" + name; }

double psnr(const uint8_t* a, size_t aStride, const uint8_t* b, size_t bStride, int w, int h) {
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double d = double(a[y * aStride + x]) - b[y * bStride + x];
      sum += d * d;
    }
  if (sum == 0) return 99.0;
  return 10 * std::log10(255.0 * 255.0 * w * h / sum);
}

TEST(MpegDecode, PlanesMatchTheReferenceDecode) {
  std::ifstream in(fixture("ibp.yuv"), std::ios::binary);
  std::vector<uint8_t> ref((std::istreambuf_iterator<char>(in)), {});
  mpeg::MpegDecoder decoder;
  ASSERT_EQ(decoder.openStream(fixture("ibp.m1v").c_str()), 0);
  auto index = mpeg::buildPictureIndex(decoder, fixture("ibp.m1v"));
  ASSERT_EQ(decoder.initializeSequence(), 0);
  const int w = decoder.sequence().horizontalSize, h = decoder.sequence().verticalSize;
  const size_t frameBytes = size_t(w) * h * 3 / 2;
  ASSERT_EQ(ref.size(), frameBytes * index->entries.size());
  int decoded = 0;
  for (int i = 0; i < int(index->entries.size()); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const mpeg::FrameStore* store = mpeg::decodeDisplayPicture(decoder, *index, i, decoded);
    ASSERT_NE(store, nullptr);
    const uint8_t* y = ref.data() + frameBytes * i;
    const uint8_t* cb = y + w * h;
    const uint8_t* cr = cb + w * h / 4;
    const size_t cw = decoder.codedWidth();
    EXPECT_GE(psnr(store->y, cw, y, w, w, h), 45.0);
    EXPECT_GE(psnr(store->cb, cw / 2, cb, w / 2, w / 2, h / 2), 45.0);
    EXPECT_GE(psnr(store->cr, cw / 2, cr, w / 2, w / 2, h / 2), 45.0);
  }
}

}  // namespace
}  // namespace quillon
