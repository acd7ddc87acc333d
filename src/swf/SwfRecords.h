#pragma once

#include <cstdint>
#include <optional>

#include "swf/SwfBuffer.h"
#include "swf/SwfValues.h"

namespace quillon {

/// A record that writes itself; tags hold the records they do not know in detail through it.
class SwfRecord {
 public:
  virtual ~SwfRecord() = default;
  virtual void write(SwfBuffer& out) const = 0;

 protected:
  SwfRecord() = default;
  SwfRecord(const SwfRecord&) = default;
  SwfRecord& operator=(const SwfRecord&) = default;
};

/// An RGB or RGBA colour. Only the low 8 bits of each component are written; the record or tag
/// that holds the colour decides RGB or RGBA by setting hasAlpha to what its format needs.
struct SwfColor {
  SwfColor(int32_t red, int32_t green, int32_t blue) : r(red), g(green), b(blue), a(255), hasAlpha(false) {}
  SwfColor(int32_t red, int32_t green, int32_t blue, int32_t alpha)
      : r(red), g(green), b(blue), a(alpha), hasAlpha(true) {}
  /// From 0xAABBGGRR (red in the low byte); RGBA.
  explicit SwfColor(uint32_t packed)
      : r(packed & 0xFF),
        g((packed >> 8) & 0xFF),
        b((packed >> 16) & 0xFF),
        a(packed >> 24),
        hasAlpha(true) {}

  /// Byte writes: containers place colours at byte-aligned positions.
  void write(SwfBuffer& out) const;

  int32_t r, g, b, a;
  bool hasAlpha;
};

/// The RECT record; the field width is computed from the values.
struct SwfRect {
  SwfRect(Twips xMinimum, Twips yMinimum, Twips xMaximum, Twips yMaximum)
      : xMin(xMinimum), xMax(xMaximum), yMin(yMinimum), yMax(yMaximum) {}

  /// Ends byte-aligned.
  void write(SwfBuffer& out) const;

  Twips xMin, xMax, yMin, yMax;
};

/// The MATRIX record, built with designated initialisers: a term that is given is written with
/// its flag set, one left out is not written. The translation is always written.
struct SwfMatrix {
  struct Scale {
    Fixed16_16 x, y;
  };
  struct RotateSkew {
    Fixed16_16 skew0, skew1;
  };

  /// The identity, written as a single zero byte.
  [[nodiscard]] static SwfMatrix makeEmpty();

  /// Field widths, from the largest magnitude of each pair; an absent term has width 1.
  [[nodiscard]] unsigned scaleBits() const;
  [[nodiscard]] unsigned rotateBits() const;
  [[nodiscard]] unsigned translateBits() const;

  /// Ends byte-aligned.
  void write(SwfBuffer& out) const;

  std::optional<Scale> scale = std::nullopt;
  std::optional<RotateSkew> rotateSkew = std::nullopt;
  Twips translateX = Twips();
  Twips translateY = Twips();
  bool isEmpty = false;
};

}  // namespace quillon
