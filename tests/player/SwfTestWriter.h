/*
 * Assembles uncompressed SWF movies in memory, one bit or byte field at a time. Tag helpers fill a
 * fresh BitWriter with a body, and tag() prefixes code and length and appends it to the shared tag
 * stream. Tags land in call order, so a character is normally defined before it is placed, and
 * what a frame shows must precede its showFrame(). bytes() finally joins header and tags and fills
 * in the file length.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace quillon::test {

/// Builds small SWF files by hand for the player's tests: bit fields MSB first, little-endian
/// integers, tags with the short or long header.
class BitWriter {
 public:
  // Opens a new byte only when the previous one is used up or aligned: 3 bits of 0b101, then 2
  // bits of 0b01, give the single byte 0xA8. At most 32 bits per call.
  void bits(uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> used_);
      used_ = (used_ + 1) % 8;
    }
  }
  void sbits(int32_t value, unsigned n) {
    // Keeps the low n bits of the two's complement, so -1 in 3 bits is 0b111. Width 32 needs its
    // own mask because shifting a 32-bit value by 32 is undefined.
    bits(static_cast<uint32_t>(value) & (n == 32 ? ~0u : (1u << n) - 1u), n);
  }
  // The unused low bits are already zero, so closing the byte adds nothing and repeating the call
  // is harmless.
  void align() { used_ = 0; }
  void u8(uint8_t v) {
    align();
    bytes_.push_back(v);
  }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void raw(std::initializer_list<uint8_t> b) {
    align();
    for (uint8_t v : b) bytes_.push_back(v);
  }
  void raw(const std::vector<uint8_t>& b) {
    align();
    bytes_.insert(bytes_.end(), b.begin(), b.end());
  }
  /// RECT with 16-bit fields.
  void rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    bits(16, 5);
    for (int32_t v : {xMin, xMax, yMin, yMax}) sbits(v, 16);
    align();
  }
  /// MATRIX with scale (16.16, both axes) and translation in twips.
  void matrix(double scale, int32_t tx, int32_t ty) {
    bits(1, 1);
    bits(24, 5);
    // 16.16 in 24 signed bits holds scales below 128; 2.0 is stored as 131072.
    sbits(static_cast<int32_t>(scale * 65536), 24);
    sbits(static_cast<int32_t>(scale * 65536), 24);
    bits(0, 1);
    bits(20, 5);
    sbits(tx, 20);
    sbits(ty, 20);
    align();
  }
  [[nodiscard]] const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  // Bits taken in the last byte, 0 to 7; 0 makes the next bit start a new byte.
  unsigned used_ = 0;
};

class SwfTestWriter {
 public:
  /// Stage in pixels, whole frames per second.
  SwfTestWriter(int widthPx, int heightPx, int rate) {
    // The four zeros hold the place of the file length, which bytes() writes.
    header_.raw({'F', 'W', 'S', 4, 0, 0, 0, 0});
    header_.rect(0, widthPx * 20, 0, heightPx * 20);
    // 8.8 fixed point: 12 frames per second becomes 0x0C00.
    header_.u16(static_cast<uint16_t>(rate << 8));
    // The frame count stays 0 however many frames follow.
    header_.u16(0);
  }
  void tag(uint16_t code, const BitWriter& body, bool longHeader = false) {
    tag(code, body.bytes(), longHeader);
  }
  void tag(uint16_t code, const std::vector<uint8_t>& body, bool longHeader = false) {
    // A length field of 63 announces the long form, so the short one ends at 62. Code 9 with 3
    // bytes gives 0x0243.
    if (body.size() < 63 && !longHeader) {
      tags_.u16(static_cast<uint16_t>(code << 6 | body.size()));
    } else {
      tags_.u16(static_cast<uint16_t>(code << 6 | 0x3F));
      tags_.u32(static_cast<uint32_t>(body.size()));
    }
    tags_.raw(body);
  }
  void showFrame() { tag(1, std::vector<uint8_t>{}); }
  void background(uint8_t r, uint8_t g, uint8_t b) { tag(9, std::vector<uint8_t>{r, g, b}); }
  /// DefineShape3: a w × h twips rectangle at the origin filled with one solid RGBA colour, with
  /// an optional line style.
  void solidRectangle(uint16_t id, int32_t w, int32_t h, uint32_t rgba, uint16_t lineWidth = 0,
                      uint32_t lineRgba = 0) {
    BitWriter b;
    b.u16(id);
    b.rect(0, w, 0, h);
    b.u8(1);
    b.u8(0x00);
    color(b, rgba);
    b.u8(lineWidth ? 1 : 0);
    if (lineWidth) {
      b.u16(lineWidth);
      color(b, lineRgba);
    }
    rectangleRecords(b, w, h, lineWidth != 0);
    tag(32, b);
  }
  /// DefineShape3: a rectangle filled with a clipped bitmap at 20 twips per pixel.
  void bitmapRectangle(uint16_t id, uint16_t bitmapId, int32_t w, int32_t h) {
    BitWriter b;
    b.u16(id);
    b.rect(0, w, 0, h);
    b.u8(1);
    b.u8(0x41);
    b.u16(bitmapId);
    // Scale 20 makes one bitmap pixel 20 twips, so a 320-twip side shows 16 pixels.
    b.matrix(20.0, 0, 0);
    b.u8(0);
    rectangleRecords(b, w, h, false);
    tag(32, b);
  }
  /// PlaceObject2 of a new character with a scale and translation.
  void place(uint16_t depth, uint16_t id, double scale = 1.0, int32_t tx = 0, int32_t ty = 0) {
    BitWriter b;
    b.u8(0x06);
    b.u16(depth);
    b.u16(id);
    b.matrix(scale, tx, ty);
    tag(26, b);
  }
  void removeDepth(uint16_t depth) {
    BitWriter b;
    b.u16(depth);
    tag(28, b);
  }
  void end() { tag(0, std::vector<uint8_t>{}); }

  [[nodiscard]] std::vector<uint8_t> bytes() const {
    // Works on a copy, so more tags may be added afterwards. No end tag is supplied; that takes a
    // call to end().
    std::vector<uint8_t> file = header_.bytes();
    file.insert(file.end(), tags_.bytes().begin(), tags_.bytes().end());
    uint32_t n = static_cast<uint32_t>(file.size());
    for (int i = 0; i < 4; ++i) file[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    return file;
  }

  static void color(BitWriter& b, uint32_t rgba) {
    // Red goes first, whereas u32() would write the bytes in reverse.
    b.u8(static_cast<uint8_t>(rgba >> 24));
    b.u8(static_cast<uint8_t>(rgba >> 16));
    b.u8(static_cast<uint8_t>(rgba >> 8));
    b.u8(static_cast<uint8_t>(rgba));
  }

 private:
  static void rectangleRecords(BitWriter& b, int32_t w, int32_t h, bool line) {
    b.bits(1, 4);  // fill bits
    b.bits(line ? 1 : 0, 4);
    // Style change: move to (0, 0), fill 1 on the right, line 1.
    b.bits(0, 1);
    b.bits(0, 1);
    b.bits(line ? 1 : 0, 1);
    b.bits(1, 1);
    b.bits(0, 1);
    b.bits(1, 1);
    b.bits(1, 5);
    b.sbits(0, 1);
    b.sbits(0, 1);
    b.bits(1, 1);
    if (line) b.bits(1, 1);
    auto edge = [&](int32_t dx, int32_t dy) {
      b.bits(1, 1);
      b.bits(1, 1);
      // The format stores the delta width less two.
      b.bits(16 - 2, 4);
      if (dx != 0 && dy != 0) {
        b.bits(1, 1);
        b.sbits(dx, 16);
        b.sbits(dy, 16);
      } else {
        b.bits(0, 1);
        b.bits(dx == 0 ? 1 : 0, 1);
        b.sbits(dx == 0 ? dy : dx, 16);
      }
    };
    // Right, down, left, up: with y pointing down the inside lies on the right, where fill 1
    // applies, and the outline closes at its start.
    edge(w, 0);
    edge(0, h);
    edge(-w, 0);
    edge(0, -h);
    // Six zero bits end the shape records.
    b.bits(0, 6);
    b.align();
  }

  BitWriter header_;
  BitWriter tags_;
};

}  // namespace quillon::test
