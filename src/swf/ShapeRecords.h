#pragma once

#include <cstdint>
#include <memory>

#include "swf/FillStyles.h"
#include "swf/SwfBuffer.h"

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

class StyleChangeRecord final : public ShapeRecord {
 public:
  /// The move-to point is relative to the shape's origin, not to the previous point. Style
  /// indices are 1-based, 0 for none. New style arrays are written after the other fields,
  /// followed by their index widths.
  StyleChangeRecord(bool newStyles, bool hasLineStyle, bool hasFillStyle1, bool hasFillStyle0, bool hasMoveTo,
                    int32_t moveDeltaX, int32_t moveDeltaY, uint32_t fillStyle0, uint32_t fillStyle1,
                    uint32_t lineStyle, std::unique_ptr<FillStyleArray> newFillStyles = nullptr,
                    std::unique_ptr<RecordList> newLineStyles = nullptr);
  ~StyleChangeRecord() override;
  void write(SwfBuffer& out) const override;
  void setFillBits(unsigned bits) override { fillBits_ = bits; }
  void setLineBits(unsigned bits) override { lineBits_ = bits; }

 private:
  bool newStyles_, hasLineStyle_, hasFillStyle1_, hasFillStyle0_, hasMoveTo_;
  int32_t moveDeltaX_, moveDeltaY_;
  unsigned moveBits_;
  uint32_t fillStyle0_, fillStyle1_, lineStyle_;
  std::unique_ptr<FillStyleArray> newFillStyles_;
  std::unique_ptr<RecordList> newLineStyles_;
  unsigned fillBits_ = 0;
  unsigned lineBits_ = 0;
};

/// A straight edge by its delta in twips. An edge record holds at most 17-bit deltas (magnitude
/// below 65536); a longer edge is written as several records of the same direction whose deltas
/// add up to the whole.
class StraightEdgeRecord final : public ShapeRecord {
 public:
  StraightEdgeRecord(int32_t dx, int32_t dy) : dx_(dx), dy_(dy) {}
  void write(SwfBuffer& out) const override;

 private:
  int32_t dx_, dy_;
};

/// A quadratic curve: control point relative to the pen, anchor relative to the control point.
/// A curve too large for 17-bit deltas is written as halves, split at its midpoint, until every
/// part fits.
class CurvedEdgeRecord final : public ShapeRecord {
 public:
  CurvedEdgeRecord(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy)
      : controlDx_(controlDx), controlDy_(controlDy), anchorDx_(anchorDx), anchorDy_(anchorDy) {}
  void write(SwfBuffer& out) const override;

 private:
  int32_t controlDx_, controlDy_, anchorDx_, anchorDy_;
};

/// Ends the records and aligns the stream.
class EndShapeRecord final : public ShapeRecord {
 public:
  void write(SwfBuffer& out) const override;
};

}  // namespace quillon
