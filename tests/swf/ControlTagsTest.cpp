/*
 * Checks the exact bytes of small control tags: showing a frame, setting the background, removing
 * and placing characters. A table pairs each built tag with its expected hex, and one loop
 * serialises and compares them. A second test drives the placing tag across the body length at
 * which its header changes form.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SwfTestUtil.h"
#include "swf/ControlTags.h"

namespace quillon::test {
namespace {

TEST(ControlTags, WriteAsExpected) {
  struct Row {
    const char* name;
    std::shared_ptr<SwfTag> tag;
    const char* expected;
  };
  // In the row with every optional part, the flags byte 0x73 is 0x01 move, 0x02 character, 0x10
  // ratio, 0x20 name and 0x40 clip depth. The body is 1 + 5 * 2 = 11 bytes, as the one-letter name
  // and its terminator also take two, so the header's low byte is 0x80 + 11 = 0x8B.
  const Row rows[] = {
      {"show frame", std::make_shared<ShowFrameTag>(), "40 00"},
      {"white background", std::make_shared<SetBackgroundColorTag>(SwfColor(255, 255, 255)),
       "43 02 FF FF FF"},
      {"background drops alpha", std::make_shared<SetBackgroundColorTag>(SwfColor(255, 255, 255, 7)),
       "43 02 FF FF FF"},
      {"remove character 2 at depth 1", std::make_shared<RemoveObjectTag>(CharacterId(2), Depth(1)),
       "44 01 02 00 01 00"},
      {"place without matrix", std::make_shared<PlaceObject2Tag>(Depth(1), CharacterId(2)),
       "85 06 02 01 00 02 00"},
      {"place with empty matrix",
       std::make_shared<PlaceObject2Tag>(Depth(1), CharacterId(2),
                                         std::make_unique<SwfMatrix>(SwfMatrix::makeEmpty())),
       "86 06 06 01 00 02 00 00"},
      {"every optional part",
       std::make_shared<PlaceObject2Tag>(PlaceObject2Fields{.depth = Depth(0x0102),
                                                            .characterId = CharacterId(7),
                                                            .ratio = 0x0304,
                                                            .name = "n",
                                                            .clipDepth = Depth(0x0506),
                                                            .move = true}),
       "8B 06 73 02 01 07 00 04 03 6E 00 06 05"},
      {"move without a character",
       std::make_shared<PlaceObject2Tag>(PlaceObject2Fields{.depth = Depth(3), .move = true}),
       "83 06 01 03 00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(hexOf(*r.tag), hex(r.expected));
  }
}

TEST(ControlTags, PlaceObjectWithLongNameSwitchesToLongHeader) {
  // Body: flags, depth, id, then the name and its terminator.
  const size_t fixed = 1 + 2 + 2 + 1;
  // Names of 56 and 57 characters give the last short body and the first long one.
  for (size_t body : {size_t{62}, size_t{63}}) {
    SCOPED_TRACE(body);
    PlaceObject2Tag tag(PlaceObject2Fields{
        .depth = Depth(1), .characterId = CharacterId(2), .name = std::string(body - fixed, 'x')});
    SwfBuffer out;
    tag.write(out);
    const size_t header = body < 63 ? 2 : 6;
    EXPECT_EQ(out.length(), header + body);
    // The low six bits hold the body length itself, or 63 to say that a 32-bit length follows.
    EXPECT_EQ(out.committedBytes()[0] & 0x3F, body < 63 ? body : 63);
  }
}

}  // namespace
}  // namespace quillon::test
