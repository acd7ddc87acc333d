#pragma once

#include <cstdint>

#include "swf/SwfBuffer.h"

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

/// The RECT record in twips; the field width is computed from the values.
struct SwfRect {
  SwfRect(int32_t xMinimum, int32_t yMinimum, int32_t xMaximum, int32_t yMaximum)
      : xMin(xMinimum), xMax(xMaximum), yMin(yMinimum), yMax(yMaximum) {}

  /// Ends byte-aligned.
  void write(SwfBuffer& out) const;

  int32_t xMin, xMax, yMin, yMax;
};

/// The MATRIX record: 16.16 fixed-point scale and rotate/skew terms, translation in twips.
struct SwfMatrix {
  SwfMatrix(bool scale, int32_t scaleXValue, int32_t scaleYValue, bool rotate, int32_t skew0, int32_t skew1,
            int32_t translateXValue, int32_t translateYValue);
  /// The identity, written as a single zero byte.
  [[nodiscard]] static SwfMatrix makeEmpty();

  /// Ends byte-aligned.
  void write(SwfBuffer& out) const;

  bool hasScale;
  int32_t scaleX, scaleY;
  bool hasRotate;
  int32_t rotateSkew0, rotateSkew1;
  int32_t translateX, translateY;
  unsigned scaleBits, rotateBits, translateBits;
  bool isEmpty = false;
};

}  // namespace quillon
