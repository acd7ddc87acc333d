/*
 * Checks how rectangles, matrices and colours are laid out as bits and bytes. Each table row
 * writes one record into a fresh buffer, which must end byte-aligned without help from the test. A
 * separate test asks a matrix for its field widths directly, so a wrong width shows apart from the
 * packing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SwfTestUtil.h"
#include "swf/SwfRecords.h"

namespace quillon::test {
namespace {

SwfRect rect(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
  return SwfRect(Twips(xMin), Twips(yMin), Twips(xMax), Twips(yMax));
}

// One is 65536 in raw 16.16 form, so it takes 17 magnitude bits and a sign bit.
constexpr SwfMatrix::Scale kUnitScale{Fixed16_16::one(), Fixed16_16::one()};

TEST(SwfRecords, WriteAsExpected) {
  struct Row {
    const char* name;
    std::function<void(SwfBuffer&)> write;
    const char* expected;
  };
  // A rectangle shares one width among its four fields: 6400 needs 13 bits and a sign, so the
  // 5-bit width is 14 and the record takes 5 + 4 * 14 = 61 bits, padded to 8 bytes.
  const Row rows[] = {
      {"zero rect takes one bit per field", [](SwfBuffer& b) { rect(0, 0, 0, 0).write(b); }, "08 00"},
      {"6400 x 4800 rect", [](SwfBuffer& b) { rect(0, 0, 6400, 4800).write(b); }, "70 00 0C 80 00 00 96 00"},
      {"negative corners", [](SwfBuffer& b) { rect(-20, -20, 20, 20).write(b); }, "35 8A 58 A0"},
      {"empty matrix is one zero byte", [](SwfBuffer& b) { SwfMatrix::makeEmpty().write(b); }, "00"},
      {"all-zero matrix still has a translation", [](SwfBuffer& b) { SwfMatrix{}.write(b); }, "02 00"},
      {"unit scale with translation",
       [](SwfBuffer& b) {
         SwfMatrix{.scale = kUnitScale, .translateX = Twips(100), .translateY = Twips(200)}.write(b);
       },
       "C9 00 00 40 00 09 32 32 00"},
      {"packed colour is RGBA", [](SwfBuffer& b) { SwfColor(0x44332211u).write(b); }, "11 22 33 44"},
      {"packed colour without alpha",
       [](SwfBuffer& b) {
         SwfColor c(0x44332211u);
         c.hasAlpha = false;
         c.write(b);
       },
       "11 22 33"},
      {"three components are RGB", [](SwfBuffer& b) { SwfColor(10, 20, 30).write(b); }, "0A 14 1E"},
      {"RGB turned RGBA is opaque",
       [](SwfBuffer& b) {
         SwfColor c(10, 20, 30);
         // Alpha is switched on after construction from three components, so the expected FF is
         // the default that such a colour carries.
         c.hasAlpha = true;
         c.write(b);
       },
       "0A 14 1E FF"},
      {"components keep their low byte", [](SwfBuffer& b) { SwfColor(0x1FF, -1, 256).write(b); }, "FF FF 00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SwfBuffer b;
    r.write(b);
    EXPECT_TRUE(b.aligned());
    EXPECT_EQ(hexOf(b), hex(r.expected));
  }
}

TEST(SwfRecords, MatrixWidthsComeFromTheLargestMagnitudeOfEachPair) {
  const SwfMatrix m{.scale = kUnitScale,
                    .rotateSkew = SwfMatrix::RotateSkew{Fixed16_16(), Fixed16_16::fromRaw(-3)},
                    .translateX = Twips(100),
                    .translateY = Twips(200)};
  // The pairs are measured separately: 65536 needs 17 + 1 bits, the raw skew of -3 needs 2 + 1,
  // and 200 needs 8 + 1.
  EXPECT_EQ(m.scaleBits(), 18u);
  EXPECT_EQ(m.rotateBits(), 3u);
  EXPECT_EQ(m.translateBits(), 9u);
}

}  // namespace
}  // namespace quillon::test
