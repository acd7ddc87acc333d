#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/SwfRecords.h"

namespace quillon {

/// An ordered list of owned records: the line style array of a shape, or the entries of a
/// gradient; each use has its own count coding.
class RecordList {
 public:
  /// Appends and answers the new count (the 1-based index of the record).
  int add(std::unique_ptr<SwfRecord> record);
  [[nodiscard]] int count() const { return static_cast<int>(records_.size()); }
  /// Count as one byte below 255, else FF and a 16-bit count; then the records.
  void writeAsStyleArray(SwfBuffer& out) const;
  /// Count as one byte; then the records.
  void writeAsGradient(SwfBuffer& out) const;

 private:
  std::vector<std::unique_ptr<SwfRecord>> records_;
};

class FillStyle : public SwfRecord {};

class SolidFillStyle final : public FillStyle {
 public:
  explicit SolidFillStyle(SwfColor colour) : colour_(colour) {}
  void write(SwfBuffer& out) const override;

 private:
  SwfColor colour_;
};

/// How a gradient spreads its colours; the numbers are the fill type bytes.
enum class GradientShape : uint8_t { Linear = 0x10, Radial = 0x12 };

class GradientFillStyle final : public FillStyle {
 public:
  GradientFillStyle(GradientShape shape, SwfMatrix matrix, std::unique_ptr<RecordList> entries);
  void write(SwfBuffer& out) const override;

 private:
  GradientShape shape_;
  SwfMatrix matrix_;
  std::unique_ptr<RecordList> entries_;
};

/// A tiled bitmap fill repeats the bitmap; a clipped one shows it once. The numbers are the fill
/// type bytes.
enum class BitmapFillMode : uint8_t { Tiled = 0x40, Clipped = 0x41 };

class BitmapFillStyle final : public FillStyle {
 public:
  BitmapFillStyle(BitmapFillMode mode, CharacterId bitmapId, SwfMatrix matrix)
      : mode_(mode), bitmapId_(bitmapId), matrix_(matrix) {}
  void write(SwfBuffer& out) const override;

 private:
  BitmapFillMode mode_;
  CharacterId bitmapId_;
  SwfMatrix matrix_;
};

class FillStyleArray {
 public:
  /// Appends and answers the new count (the 1-based index of the style).
  int add(std::unique_ptr<FillStyle> style);
  [[nodiscard]] int count() const { return static_cast<int>(styles_.size()); }
  void write(SwfBuffer& out) const;

 private:
  std::vector<std::unique_ptr<FillStyle>> styles_;
};

/// An outline style; the colour is always written as RGBA.
class LineStyle final : public SwfRecord {
 public:
  /// The width is written in 16 bits.
  LineStyle(Twips width, SwfColor colour);
  void write(SwfBuffer& out) const override;

 private:
  Twips width_;
  SwfColor colour_;
};

/// The count coding of style arrays: one byte below 255, else FF and a 16-bit count.
void writeStyleCount(SwfBuffer& out, int count);

}  // namespace quillon
