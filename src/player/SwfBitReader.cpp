/*
 * Reads bytes and bit fields through one shared position. Byte reads first drop a partly read
 * byte, while bit reads keep its remainder for the next call.
 */
#include "player/SwfBitReader.h"

namespace quillon {

uint8_t SwfBitReader::u8() {
  align();
  if (!ok_ || pos_ >= bytes_.size()) {
    ok_ = false;
    return 0;
  }
  return bytes_[pos_++];
}

uint16_t SwfBitReader::u16() {
  uint16_t lo = u8();
  uint16_t hi = u8();
  return static_cast<uint16_t>(lo | (hi << 8));
}

uint32_t SwfBitReader::u32() {
  uint32_t lo = u16();
  uint32_t hi = u16();
  return lo | (hi << 16);
}

std::span<const uint8_t> SwfBitReader::bytes(size_t n) {
  align();
  // Comparing with what is left, rather than adding n to pos_, cannot wrap for a huge n; pos_
  // never passes the end.
  if (!ok_ || n > bytes_.size() - pos_) {
    ok_ = false;
    return {};
  }
  auto view = bytes_.subspan(pos_, n);
  pos_ += n;
  return view;
}

std::span<const uint8_t> SwfBitReader::rest() {
  align();
  if (!ok_) return {};
  auto view = bytes_.subspan(pos_);
  pos_ = bytes_.size();
  return view;
}

void SwfBitReader::skipString() {
  // A missing terminator ends the loop too, since u8() then clears ok_.
  while (ok_ && u8() != 0) {
  }
}

uint32_t SwfBitReader::ubits(unsigned n) {
  if (n > 32) {
    ok_ = false;
    return 0;
  }
  uint32_t value = 0;
  while (n > 0) {
    if (bitCount_ == 0) {
      if (!ok_ || pos_ >= bytes_.size()) {
        ok_ = false;
        return 0;
      }
      bitBuffer_ = bytes_[pos_++];
      bitCount_ = 8;
    }
    // Takes what the current byte can give: 12 bits from AB CD take 8, then 4, making 0xABC and
    // leaving 4 bits.
    unsigned take = n < bitCount_ ? n : bitCount_;
    uint32_t bits = (static_cast<uint32_t>(bitBuffer_) >> (bitCount_ - take)) & ((1u << take) - 1u);
    value = (value << take) | bits;
    bitCount_ -= take;
    n -= take;
  }
  return value;
}

int32_t SwfBitReader::sbits(unsigned n) {
  uint32_t value = ubits(n);
  if (n == 0 || n >= 32) return static_cast<int32_t>(value);
  uint32_t sign = 1u << (n - 1);
  // Extends the sign: with n = 5, 31 becomes 15 - 16 = -1, while 15 becomes 31 - 16 = 15.
  return static_cast<int32_t>((value ^ sign) - sign);
}

}  // namespace quillon
