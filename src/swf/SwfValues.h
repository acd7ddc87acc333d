#pragma once

#include <compare>
#include <cstdint>

namespace quillon {

/// A count of screen pixels: picture sizes. Kept apart from Twips so that the two cannot be
/// swapped in an argument list.
class Pixels {
 public:
  constexpr Pixels() = default;
  constexpr explicit Pixels(int32_t count) : count_(count) {}
  [[nodiscard]] constexpr int32_t value() const { return count_; }
  friend constexpr auto operator<=>(Pixels, Pixels) = default;

 private:
  int32_t count_ = 0;
};

/// The SWF length unit, 1/20 of a pixel: movie sizes, bounds, positions and edge deltas. The
/// value is a signed 32-bit count; records write it in the width they compute for it.
class Twips {
 public:
  static constexpr int32_t kPerPixel = 20;

  constexpr Twips() = default;
  constexpr explicit Twips(int32_t count) : count_(count) {}
  [[nodiscard]] static constexpr Twips fromPixels(Pixels pixels) { return Twips(pixels.value() * kPerPixel); }
  [[nodiscard]] constexpr int32_t value() const { return count_; }

  friend constexpr auto operator<=>(Twips, Twips) = default;
  // Outlines are built from differences of corners and points.
  friend constexpr Twips operator+(Twips a, Twips b) { return Twips(a.count_ + b.count_); }
  friend constexpr Twips operator-(Twips a, Twips b) { return Twips(a.count_ - b.count_); }
  constexpr Twips operator-() const { return Twips(-count_); }

 private:
  int32_t count_ = 0;
};

/// A signed 16.16 fixed-point number (0x10000 is 1.0): scales, rotate/skew terms and rotation
/// angles. Built from its raw 32 bits or by truncating a real number, never from a plain integer,
/// so that 1 and 1.0 cannot be confused.
class Fixed16_16 {
 public:
  constexpr Fixed16_16() = default;
  [[nodiscard]] static constexpr Fixed16_16 fromRaw(int32_t raw) { return Fixed16_16(raw); }
  [[nodiscard]] static constexpr Fixed16_16 one() { return Fixed16_16(0x10000); }
  /// x × 65536 truncated toward zero; x must lie within the 32-bit range once scaled.
  [[nodiscard]] static constexpr Fixed16_16 truncated(double x) {
    return Fixed16_16(static_cast<int32_t>(x * 65536.0));
  }
  [[nodiscard]] constexpr int32_t raw() const { return raw_; }
  [[nodiscard]] constexpr double toDouble() const { return raw_ / 65536.0; }
  friend constexpr auto operator<=>(Fixed16_16, Fixed16_16) = default;

 private:
  constexpr explicit Fixed16_16(int32_t raw) : raw_(raw) {}
  int32_t raw_ = 0;
};

/// An unsigned 8.8 fixed-point number: the file header's frame rate.
class Fixed8_8 {
 public:
  constexpr Fixed8_8() = default;
  /// A whole number; the field holds 8 integer bits, so only the low 8 bits of `whole` remain.
  [[nodiscard]] static constexpr Fixed8_8 fromWhole(uint32_t whole) {
    return Fixed8_8(static_cast<uint16_t>(whole << 8));
  }
  [[nodiscard]] constexpr uint16_t raw() const { return raw_; }
  friend constexpr auto operator<=>(Fixed8_8, Fixed8_8) = default;

 private:
  constexpr explicit Fixed8_8(uint16_t raw) : raw_(raw) {}
  uint16_t raw_ = 0;
};

/// The 16-bit number of a definition in the file. Ids are handed out by the CharacterIdCounter;
/// 0 names no character.
class CharacterId {
 public:
  constexpr CharacterId() = default;
  constexpr explicit CharacterId(uint16_t value) : value_(value) {}
  [[nodiscard]] constexpr uint16_t value() const { return value_; }
  friend constexpr auto operator<=>(CharacterId, CharacterId) = default;

 private:
  uint16_t value_ = 0;
};

/// A 16-bit display-list layer: placements at a larger depth are drawn nearer the viewer.
class Depth {
 public:
  constexpr Depth() = default;
  constexpr explicit Depth(uint16_t value) : value_(value) {}
  [[nodiscard]] constexpr uint16_t value() const { return value_; }
  friend constexpr auto operator<=>(Depth, Depth) = default;

 private:
  uint16_t value_ = 0;
};

}  // namespace quillon
