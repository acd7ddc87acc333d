#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "SwfTestUtil.h"
#include "swf/VideoTags.h"

namespace quillon::test {
namespace {

TEST(VideoTags, DefineVideoStreamNamesSizeFramesAndCodec) {
  const DefineVideoStreamTag tag(CharacterId(1), 300, 855, 481, false);
  EXPECT_EQ(tag.characterId(), CharacterId(1));
  EXPECT_EQ(hexOf(tag), hex("0A 0F"
                            " 01 00"        // character id
                            " 2C 01"        // frames
                            " 57 03 E1 01"  // width, height
                            " 00 02"));     // flags, Sorenson H.263
  EXPECT_EQ(hexOf(DefineVideoStreamTag(CharacterId(1), 1, 1, 1, true)),
            hex("0A 0F 01 00 01 00 01 00 01 00 01 02"));
}

// The body is the coded picture + 4: stream id and frame number. At 62 bytes it still fits the
// short header; at 63 it takes the long one.
TEST(VideoTags, VideoFrameSplicesThePictureUnderTheHeaderItsLengthTakes) {
  struct Row {
    size_t dataLength;
    const char* header;
  };
  const Row rows[] = {
      {0, "44 0F"},
      {58, "7E 0F"},
      {59, "7F 0F 3F 00 00 00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dataLength);
    std::vector<uint8_t> data(r.dataLength);
    std::iota(data.begin(), data.end(), uint8_t{0x10});
    const VideoFrameTag tag(CharacterId(2), 0x0102, data);
    EXPECT_EQ(hexOf(tag), hex(r.header) + " " + hex("02 00 02 01") + (data.empty() ? "" : " " + toHex(data)));
  }
}

}  // namespace
}  // namespace quillon::test
