#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/FillStyles.h"
#include "swf/ShapeRecords.h"
#include "swf/SwfRecords.h"
#include "swf/SwfTag.h"

namespace quillon {

/// SHAPEWITHSTYLE: the style arrays, the index widths they imply, and the outline records.
class ShapeWithStyle {
 public:
  ShapeWithStyle(FillStyleArray fillStyles, RecordList lineStyles);
  /// Gives the record this shape's index widths and appends it.
  void addRecord(std::unique_ptr<ShapeRecord> record);
  void write(SwfBuffer& out) const;

  [[nodiscard]] unsigned numFillBits() const { return numFillBits_; }
  [[nodiscard]] unsigned numLineBits() const { return numLineBits_; }

 private:
  FillStyleArray fillStyles_;
  RecordList lineStyles_;
  unsigned numFillBits_;
  unsigned numLineBits_;
  std::vector<std::unique_ptr<ShapeRecord>> records_;
};

/// A vector shape with RGBA colours. Built in two phases: styles first, then finishStyles(), then
/// the records, the last of them an EndShapeRecord.
class DefineShape3Tag final : public SwfDefinitionTag {
 public:
  DefineShape3Tag(CharacterId id, SwfRect bounds);
  ~DefineShape3Tag() override;

  /// Answers the 1-based index of the style.
  int addFillStyle(std::unique_ptr<FillStyle> style);
  /// Answers the 1-based index of the style; the colour is written as RGBA.
  int addLineStyle(Twips width, SwfColor colour);
  void finishStyles();
  void addRecord(std::unique_ptr<ShapeRecord> record);

  [[nodiscard]] CharacterId characterId() const override { return characterId_; }
  void write(SwfBuffer& out) const override;

 private:
  CharacterId characterId_;
  SwfRect bounds_;
  FillStyleArray fillStyles_;
  RecordList lineStyles_;
  std::unique_ptr<ShapeWithStyle> shape_;
};

}  // namespace quillon
