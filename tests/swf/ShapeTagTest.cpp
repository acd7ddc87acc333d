/*
 * Pins the bytes of shape records, fill and line styles and whole DefineShape3 tags. Single
 * records are written to a buffer, padded to a byte and compared as hex. Long edges are instead
 * decoded by a small bit reader, because what counts there is the number of parts, their width and
 * their sum. Tags are built in the order of their bytes: styles, then finishStyles, then records.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "SwfTestUtil.h"
#include "swf/ShapeTag.h"

namespace quillon::test {
namespace {

SwfRect rect(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
  return SwfRect(Twips(xMin), Twips(yMin), Twips(xMax), Twips(yMax));
}

// Records are packed bit by bit and seldom end on a byte boundary, so the last byte is filled up
// before the comparison.
std::string recordsHex(std::function<void(SwfBuffer&)> write) {
  SwfBuffer b;
  write(b);
  b.alignToByte();
  return hexOf(b);
}

TEST(ShapeRecords, WriteAsExpected) {
  struct Row {
    const char* name;
    std::function<void(SwfBuffer&)> write;
    const char* expected;
  };
  // Edge widths are stored less 2. The curve's largest delta, 20, needs 6 bits, so it starts 1 0
  // 0100 and goes on with 001010 001010 010100 000000, which pads to 90 A2 94 00.
  const Row rows[] = {
      {"zero-length edge is a vertical line",
       [](SwfBuffer& b) { StraightEdgeRecord(Twips(0), Twips(0)).write(b); }, "C1 00"},
      {"general line", [](SwfBuffer& b) { StraightEdgeRecord(Twips(3), Twips(-4)).write(b); }, "CA 78"},
      {"curve", [](SwfBuffer& b) { CurvedEdgeRecord(Twips(10), Twips(10), Twips(20), Twips(0)).write(b); },
       "90 A2 94 00"},
      {"end record", [](SwfBuffer& b) { EndShapeRecord().write(b); }, "00"},
      {"style change without styles writes no index bits",
       [](SwfBuffer& b) { StyleChangeRecord({.fillStyle0 = 1, .fillStyle1 = 1, .lineStyle = 1}).write(b); },
       "38"},
      {"style change with move and widths",
       [](SwfBuffer& b) {
         StyleChangeRecord r({.moveTo = SwfPoint{Twips(-1), Twips(1)}, .fillStyle0 = 3, .lineStyle = 1});
         // Both widths must be set before the write: they decide how many bits each style index
         // takes, and at zero the indexes are left out, as in the row above.
         r.setFillBits(2);
         r.setLineBits(1);
         r.write(b);
       },
       // 0 0 1 0 1 1 | 00010 | 11 | 01 | 11 (fill0 = 3) | 1 (line 1)
       "2C 5B C0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(recordsHex(r.write), hex(r.expected));
  }
}

TEST(DefineShape3Tag, WritesRedSquare) {
  DefineShape3Tag tag(CharacterId(1), rect(0, 0, 200, 200));
  EXPECT_EQ(tag.addFillStyle(std::make_unique<SolidFillStyle>(SwfColor(255, 0, 0, 255))), 1);
  // The record below is given no index width, yet its fill index comes out as one bit. That
  // matches the byte 10 after the style arrays: one fill bit, no line bits.
  tag.finishStyles();
  tag.addRecord(std::make_unique<StyleChangeRecord>(
      StyleChangeFields{.moveTo = SwfPoint{Twips(0), Twips(0)}, .fillStyle1 = 1}));
  tag.addRecord(std::make_unique<StraightEdgeRecord>(Twips(200), Twips(0)));
  tag.addRecord(std::make_unique<StraightEdgeRecord>(Twips(0), Twips(200)));
  tag.addRecord(std::make_unique<StraightEdgeRecord>(Twips(-200), Twips(0)));
  tag.addRecord(std::make_unique<StraightEdgeRecord>(Twips(0), Twips(-200)));
  tag.addRecord(std::make_unique<EndShapeRecord>());
  EXPECT_EQ(hexOf(tag),
            hex("1B 08 01 00 48 01 90 00 64 00 01 00 FF 00 00 FF 00 10 14 27 71 91 BA C8 DC 9C 6E CE 00"));
}

TEST(DefineShape3Tag, StyleCountsAndIndexWidths) {
  struct Row {
    int fills, lines;
    const char* countBytes;  // fill count ... line count, then the index widths
  };
  // A count up to 254 is a single byte; from 255 on it is FF followed by 16 bits, so 255 gives FF
  // FF 00. The opaque line colour gains an alpha byte of FF.
  const Row rows[] = {
      {0, 0, "00 00 00"},
      {1, 1, "01 00 00 00 00 00 01 14 00 00 00 00 FF 11"},
      {254, 0, "FE"},
      {255, 0, "FF FF 00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fills);
    DefineShape3Tag tag(CharacterId(1), rect(0, 0, 0, 0));
    for (int i = 0; i < r.fills; ++i)
      EXPECT_EQ(tag.addFillStyle(std::make_unique<SolidFillStyle>(SwfColor(0, 0, 0, 0))), i + 1);
    for (int i = 0; i < r.lines; ++i) EXPECT_EQ(tag.addLineStyle(Twips(20), SwfColor(0, 0, 0)), i + 1);
    tag.finishStyles();
    tag.addRecord(std::make_unique<EndShapeRecord>());
    SwfBuffer out;
    tag.write(out);
    const std::vector<uint8_t> bytes = out.flatten();
    // A short-header tag has at most 2 + 62 = 64 bytes and a long one at least 6 + 63 = 69, so the
    // total size tells which it is.
    const size_t header = bytes.size() - 2 > 63 ? 6 : 2;
    const std::string body = toHex(std::span(bytes).subspan(header + 2 + 2));  // id, zero RECT
    // Compares only the start of the body, so the rows with many fills need not spell out every
    // style.
    EXPECT_EQ(body.substr(0, hex(r.countBytes).size()), hex(r.countBytes));
  }
}

TEST(FillStyles, WriteTheirTypeBytes) {
  struct Row {
    const char* name;
    std::function<void(SwfBuffer&)> write;
    const char* expected;
  };
  // The identity matrix is a single 00 byte in the expected rows. A gradient's last byte is its
  // entry count, which is 00 for an empty list and for a null one alike.
  const SwfMatrix identity = SwfMatrix::makeEmpty();
  const Row rows[] = {
      {"solid keeps its colour as built", [](SwfBuffer& b) { SolidFillStyle(SwfColor(1, 2, 3)).write(b); },
       "00 01 02 03"},
      {"linear gradient without entries",
       [&](SwfBuffer& b) {
         GradientFillStyle(GradientShape::Linear, identity, std::make_unique<RecordList>()).write(b);
       },
       "10 00 00"},
      {"radial gradient",
       [&](SwfBuffer& b) { GradientFillStyle(GradientShape::Radial, identity, nullptr).write(b); },
       "12 00 00"},
      {"tiled bitmap",
       [&](SwfBuffer& b) { BitmapFillStyle(BitmapFillMode::Tiled, CharacterId(0x0102), identity).write(b); },
       "40 02 01 00"},
      {"clipped bitmap",
       [&](SwfBuffer& b) {
         BitmapFillStyle(BitmapFillMode::Clipped, CharacterId(0x0102), identity).write(b);
       },
       "41 02 01 00"},
      {"line style is RGBA", [](SwfBuffer& b) { LineStyle(Twips(20), SwfColor(1, 2, 3)).write(b); },
       "14 00 01 02 03 FF"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(recordsHex(r.write), hex(r.expected));
  }
}

// Reads back straight and curved edge records, to check the splitting of long edges.
struct Edge {
  bool straight;
  unsigned bits;
  // Straight edges use the first two values, dx and dy, and leave the rest zero. Curves hold the
  // control point's delta, then the anchor's delta from the control point.
  int64_t v[4];
};

// Stops at the first record whose leading bit is 0, so the bytes must hold an end record after the
// edges. Without one, at() throws when the reader runs off the end.
std::vector<Edge> readEdges(const std::vector<uint8_t>& bytes) {
  size_t bit = 0;
  auto read = [&](unsigned n) {
    uint32_t v = 0;
    // Bits come highest first within each byte.
    for (unsigned i = 0; i < n; ++i, ++bit) v = (v << 1) | ((bytes.at(bit / 8) >> (7 - bit % 8)) & 1u);
    return v;
  };
  auto readSigned = [&](unsigned n) {
    const uint32_t v = read(n);
    // Two's complement: with n = 17, the raw value 65537 has its top bit set and becomes 65537 -
    // 131072 = -65535.
    return (v >> (n - 1)) ? int64_t{v} - (int64_t{1} << n) : int64_t{v};
  };
  std::vector<Edge> edges;
  while (read(1) == 1) {
    Edge e{read(1) == 1, 0, {0, 0, 0, 0}};
    // The four-bit field holds the width less 2, so widths run from 2 to 17.
    e.bits = read(4) + 2;
    if (e.straight) {
      // A first flag of 1 means both deltas follow. Otherwise a second flag tells a vertical edge
      // (1) from a horizontal one (0).
      if (read(1) == 1) {
        e.v[0] = readSigned(e.bits);
        e.v[1] = readSigned(e.bits);
      } else if (read(1) == 1) {
        e.v[1] = readSigned(e.bits);
      } else {
        e.v[0] = readSigned(e.bits);
      }
    } else {
      for (int64_t& v : e.v) v = readSigned(e.bits);
    }
    edges.push_back(e);
  }
  return edges;
}

TEST(ShapeRecords, LongEdgesSplitIntoRecordsThatFit) {
  struct Row {
    const char* name;
    bool straight;
    int32_t v[4];
    size_t parts;  // 0: several, however the curve halves
  };
  // A part carries at most 65535 either way, so 200000 takes four parts and INT32_MIN takes 32769
  // (32768 full ones and a rest of 32768). Halving the large curve once gives a first part of
  // 50000, 0, 25000, 25000, which fits, so two parts are enough.
  const Row rows[] = {
      {"65535 fits one record", true, {65535, 0, 0, 0}, 1},
      {"65536 takes two", true, {65536, 0, 0, 0}, 2},
      {"-65536 vertical takes two", true, {0, -65536, 0, 0}, 2},
      {"long general line", true, {200000, -70000, 0, 0}, 4},
      {"extreme line", true, {INT32_MIN, INT32_MAX, 0, 0}, 32769},
      {"curve that fits", false, {65535, -65535, 0, 1}, 1},
      {"large curve", false, {100000, 0, 0, 100000}, 2},
      {"huge curve", false, {-300000, 1, 7, 300000}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SwfBuffer b;
    if (r.straight)
      StraightEdgeRecord(Twips(r.v[0]), Twips(r.v[1])).write(b);
    else
      CurvedEdgeRecord(Twips(r.v[0]), Twips(r.v[1]), Twips(r.v[2]), Twips(r.v[3])).write(b);
    // The reader needs this record to know where the edges end.
    EndShapeRecord().write(b);
    const std::vector<Edge> edges = readEdges(b.flatten());
    if (r.parts)
      EXPECT_EQ(edges.size(), r.parts);
    else
      EXPECT_GT(edges.size(), 2u);
    int64_t endX = 0, endY = 0;
    for (const Edge& e : edges) {
      EXPECT_EQ(e.straight, r.straight);
      EXPECT_LE(e.bits, 17u);
      // For a curve, control and anchor deltas add up to the whole step; for a line the last two
      // are zero. The parts must sum to the original end point exactly, or rounding in the split
      // would shift every later edge.
      endX += e.v[0] + e.v[2];
      endY += e.v[1] + e.v[3];
      if (r.straight && (r.v[0] == 0 || r.v[1] == 0)) {
        // Axis-parallel edges keep their direction in every part.
        EXPECT_EQ(e.v[0] == 0, r.v[0] == 0);
        EXPECT_EQ(e.v[1] == 0, r.v[1] == 0);
      }
    }
    // Widened before adding, so that the sum cannot overflow 32 bits.
    EXPECT_EQ(endX, int64_t{r.v[0]} + r.v[2]);
    EXPECT_EQ(endY, int64_t{r.v[1]} + r.v[3]);
  }
}

}  // namespace
}  // namespace quillon::test
