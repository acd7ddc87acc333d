#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "swf/FillStyles.h"
#include "swf/SwfBuffer.h"
#include "swf/SwfValues.h"

namespace quillon {

/// One record of a shape's outline. The index widths are those of the shape (or glyph) the record
/// ends up in; only style changes use them.
class ShapeRecord {
 public:
  virtual ~ShapeRecord() = default;
  virtual void write(SwfBuffer& out) const = 0;
  virtual void setFillBits(unsigned) {}
  virtual void setLineBits(unsigned) {}

 protected:
  ShapeRecord() = default;
  ShapeRecord(const ShapeRecord&) = delete;
  ShapeRecord& operator=(const ShapeRecord&) = delete;
};

/// A pen position relative to the shape's origin.
struct SwfPoint {
  Twips x, y;
};

/// What a style change sets, for designated initialisers: each part that is given is written
/// with its flag set. The move-to point is relative to the shape's origin, not to the previous
/// point. Style indices are 1-based, 0 for none. New style arrays, when either is given, are
/// written after the other fields (a missing one as an empty array), followed by their index
/// widths.
struct StyleChangeFields {
  std::optional<SwfPoint> moveTo = std::nullopt;
  std::optional<uint32_t> fillStyle0 = std::nullopt;
  std::optional<uint32_t> fillStyle1 = std::nullopt;
  std::optional<uint32_t> lineStyle = std::nullopt;
  std::unique_ptr<FillStyleArray> newFillStyles = nullptr;
  std::unique_ptr<RecordList> newLineStyles = nullptr;
};

class StyleChangeRecord final : public ShapeRecord {
 public:
  explicit StyleChangeRecord(StyleChangeFields fields);
  ~StyleChangeRecord() override;
  void write(SwfBuffer& out) const override;
  void setFillBits(unsigned bits) override { fillBits_ = bits; }
  void setLineBits(unsigned bits) override { lineBits_ = bits; }

 private:
  StyleChangeFields fields_;
  unsigned moveBits_;
  unsigned fillBits_ = 0;
  unsigned lineBits_ = 0;
};

/// A straight edge by its delta in twips. An edge record holds at most 17-bit deltas (magnitude
/// below 65536); a longer edge is written as several records of the same direction whose deltas
/// add up to the whole.
class StraightEdgeRecord final : public ShapeRecord {
 public:
  StraightEdgeRecord(Twips dx, Twips dy) : dx_(dx), dy_(dy) {}
  void write(SwfBuffer& out) const override;

 private:
  Twips dx_, dy_;
};

/// A quadratic curve: control point relative to the pen, anchor relative to the control point.
/// A curve too large for 17-bit deltas is written as halves, split at its midpoint, until every
/// part fits.
class CurvedEdgeRecord final : public ShapeRecord {
 public:
  CurvedEdgeRecord(Twips controlDx, Twips controlDy, Twips anchorDx, Twips anchorDy)
      : controlDx_(controlDx), controlDy_(controlDy), anchorDx_(anchorDx), anchorDy_(anchorDy) {}
  void write(SwfBuffer& out) const override;

 private:
  Twips controlDx_, controlDy_, anchorDx_, anchorDy_;
};

/// Ends the records and aligns the stream.
class EndShapeRecord final : public ShapeRecord {
 public:
  void write(SwfBuffer& out) const override;
};

}  // namespace quillon
