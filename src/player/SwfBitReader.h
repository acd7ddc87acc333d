#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillon {

/// Reads the fields of an SWF tag body: little-endian integers on byte boundaries and
/// most-significant-bit-first bit fields. Every read is bounded; reading past the end answers
/// zero and marks the reader failed, and a failed reader stays failed, so a parser can read a
/// whole record and look at `ok()` once.
class SwfBitReader {
 public:
  explicit SwfBitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] bool ok() const { return ok_; }
  void fail() { ok_ = false; }
  [[nodiscard]] size_t position() const { return pos_; }
  [[nodiscard]] size_t remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }
  [[nodiscard]] bool atEnd() const { return pos_ >= bytes_.size(); }

  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  int16_t s16() { return static_cast<int16_t>(u16()); }
  /// The next n bytes as a view, or an empty view (and failure) if fewer remain.
  std::span<const uint8_t> bytes(size_t n);
  /// Everything from the current position to the end of the body.
  std::span<const uint8_t> rest();
  /// A zero-terminated string; the terminator is consumed.
  void skipString();

  /// n bits (0..32) as an unsigned value.
  uint32_t ubits(unsigned n);
  /// n bits (0..32) as a two's complement value.
  int32_t sbits(unsigned n);
  /// Drops the bits left in the current byte; byte reads do this themselves.
  void align() { bitCount_ = 0; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  uint8_t bitBuffer_ = 0;
  unsigned bitCount_ = 0;  // bits of bitBuffer_ not yet read
  bool ok_ = true;
};

}  // namespace quillon
