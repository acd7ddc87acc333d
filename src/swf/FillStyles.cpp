/*
 * Serialises fill styles, line styles and the counted lists that own them. Each fill style writes
 * a type byte and then its fields, while a line style has no type byte. The lists write a count
 * and then their elements in insertion order, so the 1-based number that add returns stays valid
 * as a style index.
 */
#include "swf/FillStyles.h"

namespace quillon {
namespace {

constexpr uint8_t kSolid = 0x00;
constexpr int kExtendedCount = 0xFF;

}  // namespace

void writeStyleCount(SwfBuffer& out, int count) {
  // 255 itself needs the long form because FF is the escape: 254 gives FE, 255 gives FF FF 00, 300
  // gives FF 2C 01.
  if (count < kExtendedCount) {
    out.writeByte(static_cast<uint32_t>(count));
  } else {
    out.writeByte(kExtendedCount);
    out.writeU16(static_cast<uint32_t>(count));
  }
}

int RecordList::add(std::unique_ptr<SwfRecord> record) {
  records_.push_back(std::move(record));
  return count();
}

void RecordList::writeAsStyleArray(SwfBuffer& out) const {
  writeStyleCount(out, count());
  for (const auto& r : records_) r->write(out);
}

void RecordList::writeAsGradient(SwfBuffer& out) const {
  // There is no escape here, so the list may hold at most 255 entries.
  out.writeByte(static_cast<uint32_t>(count()));
  for (const auto& r : records_) r->write(out);
}

void SolidFillStyle::write(SwfBuffer& out) const {
  out.writeByte(kSolid);
  colour_.write(out);
}

GradientFillStyle::GradientFillStyle(GradientShape shape, SwfMatrix matrix,
                                     std::unique_ptr<RecordList> entries)
    : shape_(shape), matrix_(matrix), entries_(std::move(entries)) {}

void GradientFillStyle::write(SwfBuffer& out) const {
  out.writeByte(static_cast<uint8_t>(shape_));
  matrix_.write(out);
  // A missing list still needs its zero count, or the reader would take the next bytes for it.
  if (entries_)
    entries_->writeAsGradient(out);
  else
    out.writeByte(0);
}

void BitmapFillStyle::write(SwfBuffer& out) const {
  out.writeByte(static_cast<uint8_t>(mode_));
  out.writeU16(bitmapId_.value());
  matrix_.write(out);
}

int FillStyleArray::add(std::unique_ptr<FillStyle> style) {
  styles_.push_back(std::move(style));
  return count();
}

void FillStyleArray::write(SwfBuffer& out) const {
  writeStyleCount(out, count());
  for (const auto& s : styles_) s->write(out);
}

LineStyle::LineStyle(Twips width, SwfColor colour) : width_(width), colour_(colour) {
  colour_.hasAlpha = true;
}

void LineStyle::write(SwfBuffer& out) const {
  out.writeU16(static_cast<uint16_t>(width_.value()));
  colour_.write(out);
}

}  // namespace quillon
