/*
 * Decodes shape definitions into fill styles, line styles and a flat list of edges in absolute
 * coordinates. A definition is read strictly in order: bounds, both style lists, the bit widths of
 * style numbers, then the records, since nothing in the stream marks where a later part starts.
 * The record loop carries the pen position and the current styles from one record to the next and
 * stamps them on each edge. Glyph outlines use the same loop without style lists.
 */
#include "player/SwfShapeParser.h"

#include <optional>

#include "player/SwfRecordParser.h"
#include "player/SwfTagParsers.h"

namespace quillon::swfparse {
namespace {

// From version 2 on, a count byte of 255 announces a 16-bit count; in version 1 it simply means
// 255 styles.
size_t readStyleCount(SwfBitReader& r, int shapeVersion) {
  size_t count = r.u8();
  if (count == 0xFF && shapeVersion >= 2) count = r.u16();
  return count;
}

// Appends to the list, so styles read earlier keep their positions. An unknown type fails the
// whole shape, because its length is unknown and the next style could not be found. Types 0x40 and
// 0x42 repeat the picture; 0x41 and 0x43 draw it once.
bool readFillStyles(SwfBitReader& r, int shapeVersion, std::vector<SwfFillStyle>& out) {
  size_t count = readStyleCount(r, shapeVersion);
  for (size_t i = 0; i < count && r.ok(); ++i) {
    SwfFillStyle fill;
    uint8_t type = r.u8();
    if (type == 0x00) {
      fill.color = readColor(r, shapeVersion >= 3);
    } else if (type == 0x10 || type == 0x12 || type == 0x13) {
      fill.kind = type == 0x10 ? SwfFillStyle::Kind::LinearGradient : SwfFillStyle::Kind::RadialGradient;
      fill.matrix = readMatrix(r);
      unsigned stops = r.u8() & 0x0F;  // the high bits carry spread and interpolation modes
      for (unsigned s = 0; s < stops && r.ok(); ++s) {
        SwfGradientStop stop;
        stop.ratio = r.u8();
        stop.color = readColor(r, shapeVersion >= 3);
        fill.stops.push_back(stop);
      }
      if (type == 0x13) r.u16();  // focal point
    } else if (type >= 0x40 && type <= 0x43) {
      fill.kind = SwfFillStyle::Kind::Bitmap;
      fill.bitmapId = r.u16();
      fill.matrix = readMatrix(r);
      fill.tiled = type == 0x40 || type == 0x42;
    } else {
      return false;
    }
    out.push_back(std::move(fill));
  }
  return r.ok();
}

bool readLineStyles(SwfBitReader& r, int shapeVersion, std::vector<SwfLineStyle>& out) {
  size_t count = readStyleCount(r, shapeVersion);
  for (size_t i = 0; i < count && r.ok(); ++i) {
    SwfLineStyle line;
    line.width = r.u16();
    line.color = readColor(r, shapeVersion >= 3);
    out.push_back(line);
  }
  return r.ok();
}

bool parseShape(SwfBitReader& r, int shapeVersion, SwfShape& shape) {
  shape.bounds = readRect(r);
  if (!readFillStyles(r, shapeVersion, shape.fills) || !readLineStyles(r, shapeVersion, shape.lines))
    return false;
  unsigned fillBits = r.ubits(4);
  unsigned lineBits = r.ubits(4);
  return readShapeRecords(r, shape, shapeVersion, fillBits, lineBits, false);
}

}  // namespace

bool readShapeRecords(SwfBitReader& r, SwfShape& shape, int shapeVersion, unsigned fillBits,
                      unsigned lineBits, bool glyph) {
  int32_t x = 0, y = 0;
  uint32_t fill0 = 0, fill1 = 0, line = 0;
  size_t fillBase = 0, lineBase = 0;
  // Turns a number within the current list into one over all lists read so far. With base 3 and
  // count 5, number 2 becomes 5, while number 3 would be 6 and falls back to 0, no style.
  auto styleNumber = [](uint32_t index, size_t base, size_t count) -> uint32_t {
    if (index == 0 || base + index > count) return 0;
    return static_cast<uint32_t>(base + index);
  };
  size_t fillCount = glyph ? 1 : shape.fills.size();
  size_t lineCount = glyph ? 0 : shape.lines.size();
  for (;;) {
    if (!r.ok()) return false;
    if (r.ubits(1) == 0) {
      uint32_t flags = r.ubits(5);
      if (flags == 0) {
        r.align();
        return r.ok();
      }
      if (flags & 0x01) {
        unsigned n = r.ubits(5);
        // A move gives a position from the shape's origin, not an offset from the pen.
        x = r.sbits(n);
        y = r.sbits(n);
      }
      std::optional<uint32_t> rawFill0, rawFill1, rawLine;
      if (flags & 0x02) rawFill0 = r.ubits(fillBits);
      if (flags & 0x04) rawFill1 = r.ubits(fillBits);
      if (flags & 0x08) rawLine = r.ubits(lineBits);
      if ((flags & 0x10) && !glyph) {
        // New style lists replace the old ones from here on; numbers set before them, in this
        // same record, already refer to the new lists.
        fillBase = shape.fills.size();
        lineBase = shape.lines.size();
        if (!readFillStyles(r, shapeVersion, shape.fills) || !readLineStyles(r, shapeVersion, shape.lines))
          return false;
        fillCount = shape.fills.size();
        lineCount = shape.lines.size();
        fillBits = r.ubits(4);
        lineBits = r.ubits(4);
        // Old styles must not carry over into the new lists; only numbers given in this record are
        // set again below.
        fill0 = fill1 = line = 0;
      } else if (flags & 0x10) {
        return false;  // a glyph has no styles to replace
      }
      if (rawFill0) fill0 = styleNumber(*rawFill0, fillBase, fillCount);
      if (rawFill1) fill1 = styleNumber(*rawFill1, fillBase, fillCount);
      if (rawLine) line = styleNumber(*rawLine, lineBase, lineCount);
      continue;
    }
    SwfEdge edge;
    edge.x0 = x;
    edge.y0 = y;
    edge.fill0 = fill0;
    edge.fill1 = fill1;
    edge.line = line;
    bool straight = r.ubits(1) != 0;
    // The four bits store the width less 2, so offsets take 2 to 17 bits.
    unsigned n = r.ubits(4) + 2;
    if (straight) {
      int32_t dx = 0, dy = 0;
      // The first bit marks a line with both offsets; otherwise a second bit chooses vertical or
      // horizontal and only that offset is stored.
      if (r.ubits(1)) {
        dx = r.sbits(n);
        dy = r.sbits(n);
      } else if (r.ubits(1)) {
        dy = r.sbits(n);
      } else {
        dx = r.sbits(n);
      }
      x += dx;
      y += dy;
    } else {
      edge.curved = true;
      // The control point is relative to the pen, and the end point to the control point: from
      // 100, offsets 20 and 30 give 120 and 150.
      edge.cx = x + r.sbits(n);
      edge.cy = y + r.sbits(n);
      x = edge.cx + r.sbits(n);
      y = edge.cy + r.sbits(n);
    }
    edge.x1 = x;
    edge.y1 = y;
    // Tested before storing, so an edge made of the zeros of a truncated stream is not kept.
    if (!r.ok()) return false;
    shape.edges.push_back(edge);
  }
}

// The shape enters the dictionary only once it has been read to its end record; a damaged one adds
// nothing.
bool readDefineShape(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  int version = code == TagCode::DefineShape ? 1 : code == TagCode::DefineShape2 ? 2 : 3;
  uint16_t id = r.u16();
  SwfShape shape;
  if (!parseShape(r, version, shape)) return false;
  builder.define(id, std::move(shape));
  return true;
}

}  // namespace quillon::swfparse
