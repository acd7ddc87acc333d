#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "swf/TagCode.h"

namespace quillon {

/// The serialiser every SWF record and tag writes into. Bit fields go most significant bit first,
/// byte fields little-endian through the same bit writer (so they straddle a byte boundary when
/// bits are pending). Large payloads (JPEG streams, encoded sound) are spliced by reference as
/// blocks and never copied: whoever owns a block's bytes keeps them valid and unchanged until the
/// buffer that finally holds the reference has been written to a file.
class SwfBuffer {
 public:
  SwfBuffer();
  SwfBuffer(const SwfBuffer&) = delete;
  SwfBuffer& operator=(const SwfBuffer&) = delete;
  SwfBuffer(SwfBuffer&&) = default;
  SwfBuffer& operator=(SwfBuffer&&) = default;

  /// Appends the low `count` (0..32) bits of `value`; higher bits are dropped.
  void writeBits(uint32_t value, unsigned count);
  void writeByte(uint32_t value) { writeBits(value & 0xFF, 8); }
  void writeU16(uint32_t value);
  void writeU32(uint32_t value);
  /// Commits a partly filled byte with its free low bits zero; nothing when aligned.
  void alignToByte();
  /// Splices `data` at the current end without copying it. Only on an aligned buffer.
  void addBlock(std::span<const uint8_t> data);
  /// Committed bytes plus spliced blocks; pending bits do not count.
  [[nodiscard]] uint64_t length() const;
  /// Moves `other`'s content (bytes and block references, in stream order) onto the end of this
  /// aligned buffer. `other` loses its block references; its pending bits are not copied.
  void append(SwfBuffer& other);
  /// Writes the stream, blocks interleaved, and drops the block references. False when the
  /// stream reported a write error.
  [[nodiscard]] bool writeToFile(std::FILE* file);
  /// The tag header for a body of `bodyLength` bytes (short form up to 62, long form from 63),
  /// followed by `body` when given.
  void writeTagHeader(TagCode code, uint64_t bodyLength, SwfBuffer* body = nullptr);
  void writeString(std::string_view text, bool addTerminator);

  /// The committed bytes, without the blocks: lets the file container patch its header
  /// placeholder and tests read small bodies.
  [[nodiscard]] std::span<uint8_t> committedBytes() { return bytes_; }
  [[nodiscard]] std::span<const uint8_t> committedBytes() const { return bytes_; }
  /// The whole stream, blocks copied in; for tests and small buffers only.
  [[nodiscard]] std::vector<uint8_t> flatten() const;
  [[nodiscard]] bool aligned() const { return freeBits_ == 8; }

 private:
  struct Block {
    size_t position;  // committed bytes that precede the block in the stream
    std::span<const uint8_t> data;
  };
  void commitPending();

  std::vector<uint8_t> bytes_;
  std::vector<Block> blocks_;
  uint64_t blockBytes_ = 0;
  uint8_t pendingByte_ = 0;
  unsigned freeBits_ = 8;
};

/// Width of a field holding `value`: 0 gives `extra`, otherwise `extra` plus the bit length of
/// `value` (values from 2^31 report 33 with the sign bit). Signed fields pass the magnitude and
/// extra = 1 for the sign; index and count fields pass extra = 0.
[[nodiscard]] unsigned bitsNeeded(uint32_t value, unsigned extra);

/// The largest magnitude of four signed values, as unsigned so that INT32_MIN does not overflow.
[[nodiscard]] uint32_t maxAbs(int32_t a, int32_t b, int32_t c, int32_t d);
[[nodiscard]] uint32_t absValue(int32_t v);

}  // namespace quillon
