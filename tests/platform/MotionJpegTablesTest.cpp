#include "platform/MotionJpegTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace quillon {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes segment(uint8_t marker, const Bytes& body) {
  const size_t length = body.size() + 2;
  Bytes out{0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes dqt(uint8_t id) {
  Bytes body{id};
  body.resize(65, 1);
  return segment(0xDB, body);
}

/// One table of one code, for class 0 (DC) or 1 (AC).
Bytes dht(uint8_t cls, uint8_t id) {
  Bytes body{static_cast<uint8_t>(cls << 4 | id), 1};
  body.resize(17, 0);
  body.push_back(0);
  return segment(0xC4, body);
}

/// A one-component 8 x 8 frame quantised by table `quant`.
Bytes sof(uint8_t marker, uint8_t quant) { return segment(marker, {8, 0, 8, 0, 8, 1, 1, 0x11, quant}); }

/// A scan of the one component with DC table dc and AC table ac.
Bytes sos(uint8_t dc, uint8_t ac) {
  return segment(0xDA, {1, 1, static_cast<uint8_t>(dc << 4 | ac), 0, 63, 0});
}

Bytes picture(std::initializer_list<Bytes> parts) {
  Bytes out{0xFF, 0xD8};
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct Case {
  const char* name;
  Bytes bytes;
  bool baseline, definesHuffman, complete;
};

TEST(MotionJpegTablesTest, TellsWhetherAPictureCarriesTheTablesItUses) {
  const Bytes whole = picture({dqt(0), dht(0, 0), dht(1, 0), sof(0xC0, 0), sos(0, 0)});
  Bytes truncated = picture({dqt(0), sof(0xC0, 0), sos(0, 0)});
  truncated.resize(30);
  const Case cases[] = {
      {"no start of image", Bytes{0xFF, 0xD9, 0xFF, 0xDB}, false, false, false},
      {"own Huffman tables", whole, true, true, true},
      {"extended sequential frame", picture({dqt(0), dht(0, 0), dht(1, 0), sof(0xC1, 0), sos(0, 0)}), true,
       true, true},
      {"fill bytes between markers",
       picture({dqt(0), Bytes{0xFF, 0xFF}, dht(0, 0), dht(1, 0), sof(0xC0, 0), sos(0, 0)}), true, true, true},
      // Motion JPEG's usual leaving out: the standard tables, ids 0 and 1, are assumed.
      {"standard Huffman tables", picture({dqt(0), sof(0xC0, 0), sos(1, 1)}), true, false, true},
      {"standard table id beyond 1", picture({dqt(0), sof(0xC0, 0), sos(2, 0)}), true, false, false},
      {"quantiser table not defined", picture({dqt(0), sof(0xC0, 1), sos(0, 0)}), true, false, false},
      // A picture with a DHT of its own is taken to rely on no standard table.
      {"only some Huffman tables", picture({dqt(0), dht(0, 0), sof(0xC0, 0), sos(0, 0)}), true, true, false},
      {"AC table under another id", picture({dqt(0), dht(0, 0), dht(1, 1), sof(0xC0, 0), sos(0, 0)}), true,
       true, false},
      {"progressive frame", picture({dqt(0), dht(0, 0), dht(1, 0), sof(0xC2, 0), sos(0, 0)}), false, true,
       false},
      {"arithmetic coding", picture({dqt(0), sof(0xC9, 0), sos(0, 0)}), false, false, false},
      {"scan before its frame", picture({dqt(0), sos(0, 0), sof(0xC0, 0)}), false, false, false},
      {"end of image before a scan", picture({dqt(0), sof(0xC0, 0), Bytes{0xFF, 0xD9, 0, 0}}), false, false,
       false},
      {"segment longer than the data", truncated, false, false, false},
      {"not a marker where one is due", picture({dqt(0), Bytes{0x00, 0x01, 0x02, 0x03}, sos(0, 0)}), false,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JpegTables t = readJpegTables(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(t.baseline, c.baseline);
    EXPECT_EQ(t.definesHuffman, c.definesHuffman);
    EXPECT_EQ(t.complete, c.complete);
  }
}

// Every length is checked against the data: no prefix of a valid picture reads past its end
// (ASan) or is taken for a whole one.
TEST(MotionJpegTablesTest, NoPrefixOfAPictureIsComplete) {
  const Bytes whole = picture({dqt(0), dht(0, 0), dht(1, 0), sof(0xC0, 0), sos(0, 0)});
  for (size_t n = 0; n < whole.size(); ++n) {
    const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(readJpegTables(prefix.data(), prefix.size()).complete) << n << " bytes";
  }
}

}  // namespace
}  // namespace quillon
