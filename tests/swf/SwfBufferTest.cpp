/*
 * Checks the output buffer that the other SWF writers build on. It packs bit fields, little-endian
 * integers, strings and tag headers, and it splices in external blocks by reference. The table
 * test fills a fresh buffer per case and compares both its bytes and its reported length. The
 * remaining tests cover unfinished bytes, moving blocks between buffers, writing to a file, and
 * the helpers that compute field widths.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "SwfTestUtil.h"
#include "swf/SwfBuffer.h"

namespace quillon::test {
namespace {

struct BufferCase {
  const char* name;
  std::function<void(SwfBuffer&)> fill;
  const char* expected;
};

TEST(SwfBuffer, WritesFieldsAsExpected) {
  // Blocks are referenced, not copied, so the array must outlive the buffers. Being static also
  // lets the lambdas use it without a capture.
  static const uint8_t block[] = {0x0A, 0x0B, 0x0C};
  // Bits fill a byte from the top: 5 in three bits and 1 in one bit give 1011, and alignment pads
  // that to B0.
  const BufferCase cases[] = {
      {"bits pack from the most significant end",
       [](SwfBuffer& b) {
         b.writeBits(5, 3);
         b.writeBits(1, 1);
         b.alignToByte();
       },
       "B0"},
      {"u16 is little-endian", [](SwfBuffer& b) { b.writeU16(0x1234); }, "34 12"},
      {"u32 is little-endian", [](SwfBuffer& b) { b.writeU32(0x12345678); }, "78 56 34 12"},
      {"bits above the count are dropped",
       [](SwfBuffer& b) {
         b.writeBits(0xFFFF, 4);
         b.alignToByte();
       },
       "F0"},
      {"a full 32-bit field", [](SwfBuffer& b) { b.writeBits(0x80000001u, 32); }, "80 00 00 01"},
      {"byte fields straddle pending bits",
       [](SwfBuffer& b) {
         b.writeBits(1, 1);
         // With one bit pending, the byte is not aligned first: its upper seven bits complete FF
         // and its last bit starts the next byte, padded to 80.
         b.writeByte(0xFF);
         b.alignToByte();
       },
       "FF 80"},
      {"aligning an aligned buffer adds nothing",
       [](SwfBuffer& b) {
         b.writeByte(7);
         b.alignToByte();
         b.alignToByte();
       },
       "07"},
      {"zero-width fields write nothing",
       [](SwfBuffer& b) {
         b.writeBits(1, 0);
         b.writeByte(1);
       },
       "01"},
      {"string with terminator", [](SwfBuffer& b) { b.writeString("ab", true); }, "61 62 00"},
      {"string without terminator", [](SwfBuffer& b) { b.writeString("ab", false); }, "61 62"},
      {"ShowFrame header", [](SwfBuffer& b) { b.writeTagHeader(TagCode::ShowFrame, 0); }, "40 00"},
      {"62-byte body keeps the short header",
       [](SwfBuffer& b) { b.writeTagHeader(TagCode::DefineBitsJPEG2, 62); }, "7E 05"},
      {"63-byte body takes the long header",
       [](SwfBuffer& b) { b.writeTagHeader(TagCode::DefineBitsJPEG2, 63); }, "7F 05 3F 00 00 00"},
      {"block spliced between bytes",
       [](SwfBuffer& b) {
         b.writeByte(1);
         b.writeByte(2);
         b.addBlock(block);
         b.writeByte(3);
       },
       "01 02 0A 0B 0C 03"},
      {"blocks at the start and back to back",
       [](SwfBuffer& b) {
         b.addBlock(block);
         b.addBlock(std::span(block, 1));
       },
       "0A 0B 0C 0A"},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.name);
    SwfBuffer buffer;
    c.fill(buffer);
    EXPECT_EQ(hexOf(buffer), hex(c.expected));
    // The length must count spliced blocks as well as the buffer's own bytes.
    EXPECT_EQ(buffer.length(), fromHex(c.expected).size());
  }
}

TEST(SwfBuffer, LengthIgnoresPendingBitsUntilAligned) {
  SwfBuffer b;
  b.writeBits(3, 2);
  EXPECT_EQ(b.length(), 0u);
  // Makes nine bits in total: one whole byte, which counts, and one pending bit, which counts
  // after alignment.
  b.writeBits(0, 7);
  EXPECT_EQ(b.length(), 1u);
  b.alignToByte();
  EXPECT_EQ(b.length(), 2u);
}

TEST(SwfBuffer, AppendKeepsBlocksByReferenceAndInStreamOrder) {
  std::vector<uint8_t> payload = {0x0A, 0x0B, 0x0C};
  SwfBuffer body;
  body.writeByte(1);
  body.writeByte(2);
  body.addBlock(payload);
  body.writeByte(3);
  SwfBuffer out;
  out.writeByte(0xFF);
  // Block positions have to shift by the byte already in the target, or the payload would land one
  // place too early.
  out.append(body);
  EXPECT_EQ(out.length(), 7u);
  // The payload is read only when the stream is written: a change made now shows.
  payload[1] = 0xEE;
  EXPECT_EQ(hexOf(out), hex("FF 01 02 0A EE 0C 03"));
  // The references moved; the appended buffer keeps only its bytes.
  EXPECT_EQ(body.length(), 3u);
}

TEST(SwfBuffer, TagHeaderAppendsBodyWithSplicedBlocks) {
  static const uint8_t payload[70] = {};
  SwfBuffer body;
  body.writeU16(1);
  body.addBlock(payload);
  SwfBuffer out;
  // The length is passed separately from the body: 2 + 70 = 72, or 0x48, which is over 62 and so
  // takes the six-byte header.
  out.writeTagHeader(TagCode::DefineBitsJPEG2, body.length(), &body);
  ASSERT_EQ(out.length(), 6u + 72u);
  const std::vector<uint8_t> bytes = out.flatten();
  EXPECT_EQ(toHex(std::span(bytes).first(8)), hex("7F 05 48 00 00 00 01 00"));
}

TEST(SwfBuffer, WriteToFileInterleavesBlocks) {
  static const uint8_t a[] = {0xAA, 0xAB};
  static const uint8_t c[] = {0xCC};
  SwfBuffer b;
  // A block before any byte and another between two bytes exercise both places where file output
  // switches source.
  b.addBlock(a);
  b.writeByte(1);
  b.addBlock(c);
  b.writeByte(2);
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(b.writeToFile(f));
  std::rewind(f);
  // Larger than the five bytes expected, so surplus output would show up in the comparison.
  uint8_t read[8] = {};
  const size_t n = std::fread(read, 1, sizeof read, f);
  std::fclose(f);
  EXPECT_EQ(toHex(std::span(read, n)), hex("AA AB 01 CC 02"));
}

TEST(SwfBuffer, BitsNeededAndMaxAbs) {
  struct Row {
    uint32_t value;
    unsigned extra, expected;
  };
  // The second number is added to the magnitude's bit count, as for a sign: 65535 needs 16 + 1 =
  // 17. Zero has no magnitude bits, so the extra alone decides its width.
  const Row rows[] = {{0, 1, 1}, {1, 1, 2},      {255, 0, 8},    {256, 0, 9},
                      {0, 0, 0}, {65535, 1, 17}, {65536, 1, 18}, {0x80000000u, 1, 33}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(bitsNeeded(r.value, r.extra), r.expected);
  }
  EXPECT_EQ(maxAbs(-7, 3, 0, 5), 7u);
  // The magnitude of INT32_MIN does not fit a signed 32-bit integer, so the result has to be
  // unsigned.
  EXPECT_EQ(maxAbs(INT32_MIN, 0, 0, 0), 0x80000000u);
}

}  // namespace
}  // namespace quillon::test
