#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "SwfTestUtil.h"
#include "swf/BitmapTag.h"

namespace quillon::test {
namespace {

// The body is the JPEG length + 8: character id, an empty tables segment, the stream, a closing
// end-of-image. At 62 bytes it still fits the short header; at 63 it takes the long one.
TEST(BitmapTag, SplicesTheStreamBetweenMarkersUnderTheHeaderItsLengthTakes) {
  struct Row {
    size_t jpegLength;
    const char* header;
  };
  const Row rows[] = {
      {0, "48 05"},
      {54, "7E 05"},
      {55, "7F 05 3F 00 00 00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.jpegLength);
    std::vector<uint8_t> jpeg(r.jpegLength);
    std::iota(jpeg.begin(), jpeg.end(), uint8_t{0x10});
    const DefineBitsJPEG2Tag tag(CharacterId(1), jpeg);
    ASSERT_EQ(tag.characterId(), CharacterId(1));
    const std::string stream = jpeg.empty() ? "" : " " + toHex(jpeg);
    EXPECT_EQ(hexOf(tag), hex(r.header) + " " + hex("01 00 FF D9 FF D8") + stream + " FF D9");
  }
}

TEST(BitmapTag, WritingTwiceReferencesTheSameBytes) {
  std::vector<uint8_t> jpeg(100, 0xAB);
  const DefineBitsJPEG2Tag tag(CharacterId(1), jpeg);
  SwfBuffer out;
  tag.write(out);
  tag.write(out);
  const uint64_t once = 6 + 8 + jpeg.size();
  ASSERT_EQ(out.length(), 2 * once);
  // Only the headers and markers are bytes of the buffer; both streams are references.
  EXPECT_EQ(out.committedBytes().size(), 2 * (once - jpeg.size()));
  jpeg.back() = 0xCD;
  const std::vector<uint8_t> bytes = out.flatten();
  EXPECT_EQ(bytes[once - 3], 0xCD);
  EXPECT_EQ(bytes[2 * once - 3], 0xCD);
}

}  // namespace
}  // namespace quillon::test
