/*
 * Decodes the small records that tags share, and applies colour transforms. The readers do not
 * report failure: past the end they get zeros, so the caller must check ok() before using the
 * result. The bit-packed ones finish by aligning, so that bit fields read next start on a new
 * byte.
 */
#include "player/SwfRecordParser.h"

#include <algorithm>

namespace quillon {

SwfRgba SwfColorTransform::apply(SwfRgba c) const {
  auto channel = [&](uint8_t v, int i) {
    // The sum is made in int and clamped afterwards: 200 with mult 128 and add 10 gives 110, while
    // 200 with mult 256 and add 100 gives 300, stored as 255.
    int out = v * mult[i] / 256 + add[i];
    return static_cast<uint8_t>(std::clamp(out, 0, 255));
  };
  return {channel(c.r, 0), channel(c.g, 1), channel(c.b, 2), channel(c.a, 3)};
}

namespace swfparse {

SwfRgba readRgb(SwfBitReader& r) {
  SwfRgba c;
  c.r = r.u8();
  c.g = r.u8();
  c.b = r.u8();
  return c;
}

SwfRgba readColor(SwfBitReader& r, bool withAlpha) {
  SwfRgba c = readRgb(r);
  if (withAlpha) c.a = r.u8();
  return c;
}

SwfRectangle readRect(SwfBitReader& r) {
  unsigned n = r.ubits(5);
  SwfRectangle rect;
  rect.xMin = r.sbits(n);
  rect.xMax = r.sbits(n);
  rect.yMin = r.sbits(n);
  rect.yMax = r.sbits(n);
  r.align();
  return rect;
}

SwfTransform readMatrix(SwfBitReader& r) {
  constexpr double kFixed = 65536.0;
  SwfTransform m;
  // Scale and skew are 16.16 fixed point, so a raw 32768 is 0.5. Without their flags the identity
  // values stay.
  if (r.ubits(1)) {
    unsigned n = r.ubits(5);
    m.a = r.sbits(n) / kFixed;
    m.d = r.sbits(n) / kFixed;
  }
  if (r.ubits(1)) {
    unsigned n = r.ubits(5);
    m.b = r.sbits(n) / kFixed;
    m.c = r.sbits(n) / kFixed;
  }
  unsigned n = r.ubits(5);
  // The translation has no flag and is not divided, being whole twips; a width of 0 gives 0.
  m.tx = r.sbits(n);
  m.ty = r.sbits(n);
  r.align();
  return m;
}

SwfColorTransform readColorTransform(SwfBitReader& r, bool withAlpha) {
  SwfColorTransform t;
  bool hasAdd = r.ubits(1) != 0;
  bool hasMult = r.ubits(1) != 0;
  unsigned n = r.ubits(4);
  int channels = withAlpha ? 4 : 3;
  // The add flag comes first, but the mult values do. Widths reach 15 bits at most, so the casts
  // lose nothing. Without alpha, the fourth channel keeps 256 and 0 and passes unchanged.
  if (hasMult)
    for (int i = 0; i < channels; ++i) t.mult[i] = static_cast<int16_t>(r.sbits(n));
  if (hasAdd)
    for (int i = 0; i < channels; ++i) t.add[i] = static_cast<int16_t>(r.sbits(n));
  r.align();
  return t;
}

}  // namespace swfparse
}  // namespace quillon
