/*
 * Turns display-list tags into operations on the builder's current frame, in tag order, until a
 * ShowFrame moves that frame into the movie. The reader is checked once after a record's fields,
 * so a truncated record adds no operation and answers false, which ends the parse.
 */
#include "player/SwfRecordParser.h"
#include "player/SwfTagParsers.h"

namespace quillon::swfparse {

bool readShowFrame(MovieBuilder& builder, TagCode, std::span<const uint8_t>) {
  builder.movie.frames.push_back(std::move(builder.current));
  // Moving leaves the counters and an engaged stream block set, so without this reset the next
  // frame would inherit them.
  builder.current = {};
  return true;
}

bool readPlaceObject(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  SwfPlaceOp op;
  op.characterId = r.u16();
  op.depth = r.u16();
  op.matrix = readMatrix(r);
  if (r.ok() && !r.atEnd()) op.colorTransform = readColorTransform(r, false);
  if (!r.ok()) return false;
  builder.current.ops.emplace_back(op);
  return true;
}

bool readPlaceObject2(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  SwfPlaceOp op;
  uint8_t flags = r.u8();
  op.depth = r.u16();
  op.move = (flags & 0x01) != 0;
  // Optional fields follow in flag order and an absent one takes no bytes: flags 0x62 give a
  // character id, a string and a clip depth, and the string must be skipped for the depth to be
  // read from the right place.
  if (flags & 0x02) op.characterId = r.u16();
  if (flags & 0x04) op.matrix = readMatrix(r);
  if (flags & 0x08) op.colorTransform = readColorTransform(r, true);
  if (flags & 0x10) op.ratio = r.u16();
  if (flags & 0x20) r.skipString();
  if (flags & 0x40) op.clipDepth = r.u16();
  // Clip actions (bit 7, SWF 5 and later) follow; the preview runs no scripts.
  if (!r.ok()) return false;
  builder.current.ops.emplace_back(op);
  return true;
}

bool readRemoveObject(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  if (code == TagCode::RemoveObject) r.u16();  // the character id; the depth alone decides
  SwfRemoveOp op;
  op.depth = r.u16();
  if (!r.ok()) return false;
  builder.current.ops.emplace_back(op);
  return true;
}

bool readSetBackgroundColor(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  SwfBackgroundOp op;
  op.color = readRgb(r);
  if (!r.ok()) return false;
  builder.current.ops.emplace_back(op);
  return true;
}

}  // namespace quillon::swfparse
