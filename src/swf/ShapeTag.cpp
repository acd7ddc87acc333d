/*
 * Builds a shape tag in two phases, because the style counts fix the bit widths with which the
 * records write their style indices. Styles gather in the tag until finishStyles() moves them into
 * a ShapeWithStyle, which computes the widths and passes them to each record added. Writing goes
 * through a separate body buffer, whose length the tag header needs first.
 */
#include "swf/ShapeTag.h"

#include <cassert>

namespace quillon {

// Counts come from the members, since the parameters are already moved from; this depends on the
// style lists being declared before the widths. Three fills give 2 bits, four give 3, none gives
// 0.
ShapeWithStyle::ShapeWithStyle(FillStyleArray fillStyles, RecordList lineStyles)
    : fillStyles_(std::move(fillStyles)),
      lineStyles_(std::move(lineStyles)),
      numFillBits_(bitsNeeded(static_cast<uint32_t>(fillStyles_.count()), 0)),
      numLineBits_(bitsNeeded(static_cast<uint32_t>(lineStyles_.count()), 0)) {}

void ShapeWithStyle::addRecord(std::unique_ptr<ShapeRecord> record) {
  record->setFillBits(numFillBits_);
  record->setLineBits(numLineBits_);
  records_.push_back(std::move(record));
}

void ShapeWithStyle::write(SwfBuffer& out) const {
  fillStyles_.write(out);
  lineStyles_.writeAsStyleArray(out);
  out.writeBits(numFillBits_, 4);
  out.writeBits(numLineBits_, 4);
  for (const auto& r : records_) r->write(out);
  // Changes nothing after an EndShapeRecord, which has already aligned the stream.
  out.alignToByte();
}

DefineShape3Tag::DefineShape3Tag(CharacterId id, SwfRect bounds) : characterId_(id), bounds_(bounds) {}

DefineShape3Tag::~DefineShape3Tag() = default;

int DefineShape3Tag::addFillStyle(std::unique_ptr<FillStyle> style) {
  assert(!shape_ && "styles are added before finishStyles");
  return fillStyles_.add(std::move(style));
}

int DefineShape3Tag::addLineStyle(Twips width, SwfColor colour) {
  assert(!shape_ && "styles are added before finishStyles");
  return lineStyles_.add(std::make_unique<LineStyle>(width, colour));
}

void DefineShape3Tag::finishStyles() {
  // A repeated call must not build a second shape: it would take the emptied lists and discard the
  // records added so far.
  if (shape_) return;
  shape_ = std::make_unique<ShapeWithStyle>(std::move(fillStyles_), std::move(lineStyles_));
}

void DefineShape3Tag::addRecord(std::unique_ptr<ShapeRecord> record) {
  // The first record closes the style phase even without an explicit finishStyles().
  finishStyles();
  shape_->addRecord(std::move(record));
}

void DefineShape3Tag::write(SwfBuffer& out) const {
  assert(shape_ && "finishStyles comes before write");
  SwfBuffer body;
  body.writeU16(characterId_.value());
  bounds_.write(body);
  if (shape_) {
    shape_->write(body);
  } else {
    // No styles and no records: an empty shape rather than a truncated tag.
    ShapeWithStyle empty(FillStyleArray{}, RecordList{});
    empty.addRecord(std::make_unique<EndShapeRecord>());
    empty.write(body);
  }
  out.writeTagHeader(TagCode::DefineShape3, body.length(), &body);
}

}  // namespace quillon
