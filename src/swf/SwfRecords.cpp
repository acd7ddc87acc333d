/*
 * Packs colours, rectangles and matrices into the bit layout of SWF. A rectangle, or each term of
 * a matrix, first works out the narrowest signed width that holds its values, writes that width in
 * 5 bits, then writes the values at it. Rectangles and matrices pad to a whole byte at the end, so
 * what follows can use byte writes.
 */
#include "swf/SwfRecords.h"

#include <algorithm>

namespace quillon {
namespace {

// The extra 1 is the sign bit: for 5 and -3 the larger magnitude, 5, takes 3 bits, so both are
// written in 4.
unsigned signedBits(int32_t a, int32_t b) { return bitsNeeded(std::max(absValue(a), absValue(b)), 1); }

void writeSigned(SwfBuffer& out, int32_t value, unsigned bits) {
  // The cast keeps the two's complement pattern: the low 4 bits of -3 are 1101.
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
  const unsigned n = bitsNeeded(maxAbs(xMin.value(), xMax.value(), yMin.value(), yMax.value()), 1);
  out.writeBits(n, 5);
  writeSigned(out, xMin.value(), n);
  writeSigned(out, xMax.value(), n);
  writeSigned(out, yMin.value(), n);
  writeSigned(out, yMax.value(), n);
  out.alignToByte();
}

SwfMatrix SwfMatrix::makeEmpty() { return SwfMatrix{.isEmpty = true}; }

unsigned SwfMatrix::scaleBits() const { return scale ? signedBits(scale->x.raw(), scale->y.raw()) : 1; }

unsigned SwfMatrix::rotateBits() const {
  return rotateSkew ? signedBits(rotateSkew->skew0.raw(), rotateSkew->skew1.raw()) : 1;
}

unsigned SwfMatrix::translateBits() const { return signedBits(translateX.value(), translateY.value()); }

void SwfMatrix::write(SwfBuffer& out) const {
  // Tested first, so terms set together with isEmpty are not written.
  if (isEmpty) {
    // Reads as no scale, no rotation and zero-width translation: the identity.
    out.writeByte(0);
    return;
  }
  out.writeBits(scale ? 1 : 0, 1);
  if (scale) {
    const unsigned bits = scaleBits();
    out.writeBits(bits, 5);
    writeSigned(out, scale->x.raw(), bits);
    writeSigned(out, scale->y.raw(), bits);
  }
  out.writeBits(rotateSkew ? 1 : 0, 1);
  if (rotateSkew) {
    const unsigned bits = rotateBits();
    out.writeBits(bits, 5);
    writeSigned(out, rotateSkew->skew0.raw(), bits);
    writeSigned(out, rotateSkew->skew1.raw(), bits);
  }
  const unsigned bits = translateBits();
  out.writeBits(bits, 5);
  writeSigned(out, translateX.value(), bits);
  writeSigned(out, translateY.value(), bits);
  out.alignToByte();
}

}  // namespace quillon
