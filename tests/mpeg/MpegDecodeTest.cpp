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

// A picture that copies its forward reference is known as the picture it repeats, and is that
// picture pixel for pixel; a picture coded anew repeats none.
TEST(MpegDecode, PicturesThatCopyTheirReferenceAreKnownAsTheOnesTheyRepeat) {
  struct Row {
    const char* file;
    std::vector<int> sameAs;
  };
  std::vector<int> still(25);
  for (int i = 0; i < 25; ++i) still[static_cast<size_t>(i)] = i / 12 * 12;
  const Row rows[] = {{"ibp.m1v", {0, 1, 2, 3, 4, 5, 6, 7}}, {"still.mpg", still}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    mpeg::MpegDecoder decoder;
    ASSERT_EQ(decoder.openStream(fixture(row.file).c_str()), 0);
    auto index = mpeg::buildPictureIndex(decoder, fixture(row.file));
    ASSERT_EQ(decoder.initializeSequence(), 0);
    ASSERT_EQ(index->entries.size(), row.sameAs.size());
    std::vector<int> sameAs(index->entries.size(), -1);
    std::vector<std::vector<uint8_t>> planes;
    int decoded = 0;
    const size_t bytes = size_t(decoder.codedWidth()) * decoder.codedHeight() * 3 / 2;
    for (int i = 0; i < int(index->entries.size()); ++i) {
      const mpeg::FrameStore* store = mpeg::decodeDisplayPicture(decoder, *index, i, decoded, &sameAs);
      ASSERT_NE(store, nullptr);
      planes.emplace_back(store->y, store->y + bytes);
    }
    EXPECT_EQ(sameAs, row.sameAs);
    for (size_t i = 0; i < planes.size(); ++i)
      if (sameAs[i] != static_cast<int>(i)) {
        EXPECT_EQ(planes[i], planes[static_cast<size_t>(sameAs[i])]) << "picture " << i;
      }
  }
}

// Writes bits MSB first; start codes are byte-aligned by padding with zeros.
class BitWriter {
 public:
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
      used_ = (used_ + 1) & 7;
    }
  }
  void startCode(uint8_t code) {
    used_ = 0;
    for (uint8_t b : {0, 0, 1}) bytes_.push_back(b);
    bytes_.push_back(code);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// A 32×16 stream of two D pictures, written by hand (no encoder we have makes them): the first
// picture's left macroblock has luma 148 and Cb 98, its right one luma 128 and Cb 128, through
// DC differences carried across the macroblocks of the slice; the second is flat grey.
std::vector<uint8_t> dPictureStream() {
  BitWriter w;
  w.startCode(0xB3);
  w.put(32, 12);
  w.put(16, 12);
  w.put(1, 4);         // aspect ratio
  w.put(3, 4);         // 25 pictures per second
  w.put(0x3FFFF, 18);  // bit rate
  w.put(1, 1);         // marker
  w.put(20, 10);       // vbv buffer size
  w.put(0, 3);         // constrained parameters, no matrices
  w.startCode(0xB8);
  w.put(1 << 12, 25);  // time code with its marker bit
  w.put(0b10, 2);      // closed group
  for (int picture = 0; picture < 2; ++picture) {
    w.startCode(0x00);
    w.put(picture, 10);
    w.put(4, 3);  // D picture
    w.put(0xFFFF, 16);
    w.put(0, 1);
    w.startCode(0x01);
    w.put(8, 5);  // quantiser scale
    w.put(0, 1);
    // {luma difference, Cb difference} of each macroblock; the other blocks repeat the predictor.
    const int diffs[2][2] = {{picture ? 0 : 20, picture ? 0 : -30}, {picture ? 0 : -20, picture ? 0 : 30}};
    for (const auto& d : diffs) {
      w.put(1, 1);  // address increment 1
      w.put(1, 1);  // macroblock type: intra
      for (int b = 0; b < 6; ++b) {
        int diff = b == 0 ? d[0] : b == 4 ? d[1] : 0;
        if (diff == 0) {
          b < 4 ? w.put(0b100, 3) : w.put(0b00, 2);  // dc size 0
          continue;
        }
        b < 4 ? w.put(0b1110, 4) : w.put(0b11110, 5);  // dc size 5
        w.put(static_cast<uint32_t>(diff > 0 ? diff : diff + 31), 5);
      }
      w.put(1, 1);  // end of macroblock
    }
  }
  w.startCode(0xB7);
  return w.bytes();
}

TEST(MpegDecode, DPicturesCarryOnlyDcTerms) {
  std::string path = ::testing::TempDir() + "/quillon-d-pictures.mpg";
  {
    std::ofstream out(path, std::ios::binary);
    const auto bytes = dPictureStream();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  mpeg::MpegDecoder decoder;
  ASSERT_EQ(decoder.openStream(path.c_str()), 0);
  auto index = mpeg::buildPictureIndex(decoder, path);
  ASSERT_EQ(decoder.initializeSequence(), 0);
  ASSERT_EQ(index->entries.size(), 2u);
  int decoded = 0;
  // The second picture first: its chain starts at the stream's first picture.
  const mpeg::FrameStore* second = mpeg::decodeDisplayPicture(decoder, *index, 1, decoded);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(decoded, 2);
  for (int i = 0; i < 32 * 16; ++i) ASSERT_EQ(second->y[i], 128) << i;
  const mpeg::FrameStore* first = mpeg::decodeDisplayPicture(decoder, *index, 0, decoded);
  ASSERT_NE(first, nullptr);
  for (int row = 0; row < 16; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(first->y[row * 32 + 3], 148);
    EXPECT_EQ(first->y[row * 32 + 20], 128);
  }
  EXPECT_EQ(first->cb[0], 98);
  EXPECT_EQ(first->cb[8], 128);
  EXPECT_EQ(first->cr[0], 128);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace quillon
