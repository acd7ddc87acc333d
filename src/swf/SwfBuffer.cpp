/*
 * Collects a stream of bit fields and bytes, with large payloads kept aside as references. Bits
 * gather in a pending byte that joins the committed bytes when it is full or aligned. Each block
 * remembers how many committed bytes precede it, and append, writeToFile and flatten use those
 * positions to interleave the two in stream order. None of these three includes pending bits, so a
 * stream must be aligned before it is measured or passed on.
 */
#include "swf/SwfBuffer.h"

#include <algorithm>
#include <cassert>

namespace quillon {
namespace {

constexpr size_t kInitialCapacity = 1024;
constexpr uint64_t kLongHeaderFrom = 63;  // 63 in the short length field means "long form"

bool writeAll(std::FILE* file, const uint8_t* data, size_t n) {
  return n == 0 || std::fwrite(data, 1, n, file) == n;
}

}  // namespace

SwfBuffer::SwfBuffer() { bytes_.reserve(kInitialCapacity); }

void SwfBuffer::commitPending() {
  bytes_.push_back(pendingByte_);
  pendingByte_ = 0;
  freeBits_ = 8;
}

void SwfBuffer::writeBits(uint32_t value, unsigned count) {
  assert(count <= 32);
  if (count == 0) return;
  if (count > 32) count = 32;  // release builds: never shift by the full width
  if (count < 32) value &= (uint32_t{1} << count) - 1;
  unsigned remaining = count;
  // Fills the pending byte with the highest bits still to go. With 3 bits free, the 5-bit value
  // 10110 puts 101 here and commits; the remaining 10 then becomes the top of the next byte,
  // leaving 6 free.
  while (remaining > freeBits_) {
    remaining -= freeBits_;
    pendingByte_ |= static_cast<uint8_t>((value >> remaining) & ((1u << freeBits_) - 1));
    commitPending();
  }
  freeBits_ -= remaining;
  pendingByte_ |= static_cast<uint8_t>((value & ((uint32_t{1} << remaining) - 1)) << freeBits_);
  if (freeBits_ == 0) commitPending();
}

void SwfBuffer::writeU16(uint32_t value) {
  writeByte(value);
  writeByte(value >> 8);
}

void SwfBuffer::writeU32(uint32_t value) {
  writeByte(value);
  writeByte(value >> 8);
  writeByte(value >> 16);
  writeByte(value >> 24);
}

void SwfBuffer::alignToByte() {
  if (freeBits_ != 8) commitPending();
}

void SwfBuffer::addBlock(std::span<const uint8_t> data) {
  assert(aligned());
  // The position counts committed bytes only, not earlier blocks, so two blocks added in a row
  // share one position and keep their order by their place in the list.
  blocks_.push_back({bytes_.size(), data});
  blockBytes_ += data.size();
}

uint64_t SwfBuffer::length() const { return bytes_.size() + blockBytes_; }

void SwfBuffer::append(SwfBuffer& other) {
  assert(aligned());
  size_t copied = 0;
  // Copies the bytes between blocks piece by piece, so that addBlock sees the right size and
  // records each position relative to this buffer.
  for (const Block& block : other.blocks_) {
    bytes_.insert(bytes_.end(), other.bytes_.begin() + static_cast<std::ptrdiff_t>(copied),
                  other.bytes_.begin() + static_cast<std::ptrdiff_t>(block.position));
    copied = block.position;
    addBlock(block.data);
  }
  bytes_.insert(bytes_.end(), other.bytes_.begin() + static_cast<std::ptrdiff_t>(copied), other.bytes_.end());
  other.blocks_.clear();
  other.blockBytes_ = 0;
}

bool SwfBuffer::writeToFile(std::FILE* file) {
  bool ok = true;
  size_t written = 0;
  for (const Block& block : blocks_) {
    // The write stands before ok in the expression, so later pieces are still attempted after a
    // failure while the failure is kept.
    ok = writeAll(file, bytes_.data() + written, block.position - written) && ok;
    ok = writeAll(file, block.data.data(), block.data.size()) && ok;
    written = block.position;
  }
  ok = writeAll(file, bytes_.data() + written, bytes_.size() - written) && ok;
  // The references go even after a failed write, so a second call would write the committed bytes
  // alone.
  blocks_.clear();
  blockBytes_ = 0;
  return ok && !std::ferror(file);
}

void SwfBuffer::writeTagHeader(TagCode code, uint64_t bodyLength, SwfBuffer* body) {
  // The code sits above a 6-bit length: a 62-byte body gets a 2-byte header, a 63-byte body a
  // 6-byte one.
  const uint32_t codeBits = static_cast<uint32_t>(code) << 6;
  if (bodyLength < kLongHeaderFrom) {
    writeU16(codeBits | static_cast<uint32_t>(bodyLength));
  } else {
    // A body of 4 GiB cannot be described; the file container refuses such totals anyway.
    assert(bodyLength <= UINT32_MAX);
    writeU16(codeBits | 63);
    writeU32(static_cast<uint32_t>(bodyLength));
  }
  if (body) append(*body);
}

void SwfBuffer::writeString(std::string_view text, bool addTerminator) {
  for (char c : text) writeByte(static_cast<uint8_t>(c));
  if (addTerminator) writeByte(0);
}

std::vector<uint8_t> SwfBuffer::flatten() const {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(length()));
  size_t copied = 0;
  for (const Block& block : blocks_) {
    out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(copied),
               bytes_.begin() + static_cast<std::ptrdiff_t>(block.position));
    out.insert(out.end(), block.data.begin(), block.data.end());
    copied = block.position;
  }
  out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(copied), bytes_.end());
  return out;
}

unsigned bitsNeeded(uint32_t value, unsigned extra) {
  if (value == 0) return extra;
  // Handled apart because the loop below would have to shift by 32, which is undefined. Otherwise
  // it counts the bit length: 5 with extra 1 gives 4.
  if (value >= 0x80000000u) return 33;
  unsigned n = 0;
  while (value >> n) ++n;
  return extra + n;
}

uint32_t absValue(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

uint32_t maxAbs(int32_t a, int32_t b, int32_t c, int32_t d) {
  uint32_t m = absValue(a);
  for (int32_t v : {b, c, d}) m = std::max(m, absValue(v));
  return m;
}

}  // namespace quillon
