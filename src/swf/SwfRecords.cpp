#include "swf/SwfRecords.h"

#include <algorithm>

namespace quillon {
namespace {

unsigned signedBits(int32_t a, int32_t b) { return bitsNeeded(std::max(absValue(a), absValue(b)), 1); }

void writeSigned(SwfBuffer& out, int32_t value, unsigned bits) {
  out.writeBits(static_cast<uint32_t>(value), bits);
}

}  // namespace

void SwfColor::write(SwfBuffer& out) const {
  out.writeByte(static_cast<uint32_t>(r));
  out.writeByte(static_cast<uint32_t>(g));
  out.writeByte(static_cast<uint32_t>(b));
  if (hasAlpha) out.writeByte(static_cast<uint32_t>(a));
}

void SwfRect::write(SwfBuffer& out) const {
  const unsigned n = bitsNeeded(maxAbs(xMin, xMax, yMin, yMax), 1);
  out.writeBits(n, 5);
  writeSigned(out, xMin, n);
  writeSigned(out, xMax, n);
  writeSigned(out, yMin, n);
  writeSigned(out, yMax, n);
  out.alignToByte();
}

SwfMatrix::SwfMatrix(bool scale, int32_t scaleXValue, int32_t scaleYValue, bool rotate, int32_t skew0,
                     int32_t skew1, int32_t translateXValue, int32_t translateYValue)
    : hasScale(scale),
      scaleX(scaleXValue),
      scaleY(scaleYValue),
      hasRotate(rotate),
      rotateSkew0(skew0),
      rotateSkew1(skew1),
      translateX(translateXValue),
      translateY(translateYValue),
      scaleBits(signedBits(scaleXValue, scaleYValue)),
      rotateBits(signedBits(skew0, skew1)),
      translateBits(signedBits(translateXValue, translateYValue)) {}

SwfMatrix SwfMatrix::makeEmpty() {
  SwfMatrix m(false, 0, 0, false, 0, 0, 0, 0);
  m.isEmpty = true;
  return m;
}

void SwfMatrix::write(SwfBuffer& out) const {
  if (isEmpty) {
    // Reads as no scale, no rotation and zero-width translation: the identity.
    out.writeByte(0);
    return;
  }
  out.writeBits(hasScale ? 1 : 0, 1);
  if (hasScale) {
    out.writeBits(scaleBits, 5);
    writeSigned(out, scaleX, scaleBits);
    writeSigned(out, scaleY, scaleBits);
  }
  out.writeBits(hasRotate ? 1 : 0, 1);
  if (hasRotate) {
    out.writeBits(rotateBits, 5);
    writeSigned(out, rotateSkew0, rotateBits);
    writeSigned(out, rotateSkew1, rotateBits);
  }
  out.writeBits(translateBits, 5);
  writeSigned(out, translateX, translateBits);
  writeSigned(out, translateY, translateBits);
  out.alignToByte();
}

}  // namespace quillon
