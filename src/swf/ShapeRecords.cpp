#include "swf/ShapeRecords.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quillon {
namespace {

// Edge records give their field width in 4 bits as width − 2: at most 17 bits, so deltas of
// magnitude 65535 at most (the magnitude plus a sign bit).
constexpr unsigned kMinEdgeBits = 2;
constexpr int64_t kMaxEdgeDelta = 65535;

unsigned edgeBits(uint32_t magnitude) { return std::max(kMinEdgeBits, bitsNeeded(magnitude, 1)); }

void writeSigned(SwfBuffer& out, int64_t value, unsigned bits) {
  out.writeBits(static_cast<uint32_t>(value), bits);
}

int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

void writeStraight(SwfBuffer& out, int64_t dx, int64_t dy) {
  out.writeBits(1, 1);  // edge
  out.writeBits(1, 1);  // straight
  if (dx != 0 && dy != 0) {
    const unsigned n = edgeBits(static_cast<uint32_t>(std::max(magnitude(dx), magnitude(dy))));
    out.writeBits(n - kMinEdgeBits, 4);
    out.writeBits(1, 1);  // general line
    writeSigned(out, dx, n);
    writeSigned(out, dy, n);
  } else if (dx != 0) {
    const unsigned n = edgeBits(static_cast<uint32_t>(magnitude(dx)));
    out.writeBits(n - kMinEdgeBits, 4);
    out.writeBits(0, 1);
    out.writeBits(0, 1);  // horizontal
    writeSigned(out, dx, n);
  } else {
    // A zero-length edge is written as a vertical line too.
    const unsigned n = edgeBits(static_cast<uint32_t>(magnitude(dy)));
    out.writeBits(n - kMinEdgeBits, 4);
    out.writeBits(0, 1);
    out.writeBits(1, 1);  // vertical
    writeSigned(out, dy, n);
  }
}

struct Curve {
  int64_t cx, cy, ax, ay;  // control from the pen, anchor from the control point
};

bool fits(const Curve& c) {
  return std::max({magnitude(c.cx), magnitude(c.cy), magnitude(c.ax), magnitude(c.ay)}) <= kMaxEdgeDelta;
}

// Splits at t = 1/2 (de Casteljau) in coordinates relative to the curve's start; the rounded
// midpoint is shared by both halves, so they join and end exactly where the whole curve ends.
void splitCurve(const Curve& c, std::vector<Curve>& parts) {
  if (fits(c)) {
    parts.push_back(c);
    return;
  }
  const int64_t p1x = c.cx, p1y = c.cy;
  const int64_t p2x = c.cx + c.ax, p2y = c.cy + c.ay;
  const int64_t q1x = p1x / 2, q1y = p1y / 2;
  const int64_t mx = (2 * p1x + p2x) / 4, my = (2 * p1y + p2y) / 4;
  const int64_t r1x = (p1x + p2x) / 2, r1y = (p1y + p2y) / 2;
  splitCurve({q1x, q1y, mx - q1x, my - q1y}, parts);
  splitCurve({r1x - mx, r1y - my, p2x - r1x, p2y - r1y}, parts);
}

void writeCurve(SwfBuffer& out, const Curve& c) {
  const auto largest = std::max({magnitude(c.cx), magnitude(c.cy), magnitude(c.ax), magnitude(c.ay)});
  const unsigned n = edgeBits(static_cast<uint32_t>(largest));
  out.writeBits(1, 1);  // edge
  out.writeBits(0, 1);  // curved
  out.writeBits(n - kMinEdgeBits, 4);
  writeSigned(out, c.cx, n);
  writeSigned(out, c.cy, n);
  writeSigned(out, c.ax, n);
  writeSigned(out, c.ay, n);
}

uint32_t bit(bool flag) { return flag ? 1 : 0; }

}  // namespace

StyleChangeRecord::StyleChangeRecord(StyleChangeFields fields)
    : fields_(std::move(fields)),
      moveBits_(fields_.moveTo ? bitsNeeded(std::max(absValue(fields_.moveTo->x.value()),
                                                     absValue(fields_.moveTo->y.value())),
                                            1)
                               : 0) {}

StyleChangeRecord::~StyleChangeRecord() = default;

void StyleChangeRecord::write(SwfBuffer& out) const {
  const StyleChangeFields& f = fields_;
  const bool newStyles = f.newFillStyles || f.newLineStyles;
  out.writeBits(0, 1);  // not an edge
  out.writeBits(bit(newStyles), 1);
  out.writeBits(bit(f.lineStyle.has_value()), 1);
  out.writeBits(bit(f.fillStyle1.has_value()), 1);
  out.writeBits(bit(f.fillStyle0.has_value()), 1);
  out.writeBits(bit(f.moveTo.has_value()), 1);
  if (f.moveTo) {
    out.writeBits(moveBits_, 5);
    writeSigned(out, f.moveTo->x.value(), moveBits_);
    writeSigned(out, f.moveTo->y.value(), moveBits_);
  }
  if (f.fillStyle0) out.writeBits(*f.fillStyle0, fillBits_);
  if (f.fillStyle1) out.writeBits(*f.fillStyle1, fillBits_);
  if (f.lineStyle) out.writeBits(*f.lineStyle, lineBits_);
  if (newStyles) {
    const int fills = f.newFillStyles ? f.newFillStyles->count() : 0;
    const int lines = f.newLineStyles ? f.newLineStyles->count() : 0;
    if (f.newFillStyles)
      f.newFillStyles->write(out);
    else
      writeStyleCount(out, 0);
    if (f.newLineStyles)
      f.newLineStyles->writeAsStyleArray(out);
    else
      writeStyleCount(out, 0);
    out.writeBits(bitsNeeded(static_cast<uint32_t>(fills), 0), 4);
    out.writeBits(bitsNeeded(static_cast<uint32_t>(lines), 0), 4);
  }
}

void StraightEdgeRecord::write(SwfBuffer& out) const {
  const int64_t dx = dx_.value(), dy = dy_.value();
  const int64_t largest = std::max(magnitude(dx), magnitude(dy));
  const int64_t parts = std::max<int64_t>(1, (largest + kMaxEdgeDelta - 1) / kMaxEdgeDelta);
  // Part i covers the stretch from i/parts to (i+1)/parts of the whole, so the parts add up to
  // the delta exactly and each stays within the field width.
  for (int64_t i = 0; i < parts; ++i) {
    writeStraight(out, dx * (i + 1) / parts - dx * i / parts, dy * (i + 1) / parts - dy * i / parts);
  }
}

void CurvedEdgeRecord::write(SwfBuffer& out) const {
  std::vector<Curve> parts;
  splitCurve({controlDx_.value(), controlDy_.value(), anchorDx_.value(), anchorDy_.value()}, parts);
  for (const Curve& c : parts) writeCurve(out, c);
}

void EndShapeRecord::write(SwfBuffer& out) const {
  out.writeBits(0, 6);
  out.alignToByte();
}

}  // namespace quillon
