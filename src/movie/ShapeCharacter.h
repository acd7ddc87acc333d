#pragma once

#include <memory>
#include <vector>

#include "movie/StyledCharacter.h"

namespace quillon {

class GlyphShape;

/// One element of an outline. Element 0 is the origin (dx, dy absolute); a straight edge moves
/// by (dx, dy); a curve moves to its control point by (controlDX, controlDY), then by (dx, dy)
/// from there to its anchor.
struct Edge {
  bool straight = true;
  int dx = 0;
  int dy = 0;
  int controlDX = 0;
  int controlDY = 0;
};

/// A vector outline from an origin through a chain of straight and curved edges; also the source
/// of font glyphs. With the defaults it is filled opaque white and outlined in opaque black.
class ShapeCharacter final : public StyledCharacter {
 public:
  ShapeCharacter(int x0, int y0);
  void addLine(int dx, int dy);
  void addCurve(int controlDX, int controlDY, int anchorDX, int anchorDY);
  /// The outline as glyph records (fill style 1 on the right, no line), for a font.
  [[nodiscard]] std::unique_ptr<GlyphShape> glyphRecords() const;
  void emit(MovieFrame& frame, Movie& movie) override;

  [[nodiscard]] const std::vector<Edge>& edges() const { return edges_; }
  [[nodiscard]] int edgeCount() const { return static_cast<int>(edges_.size()); }

 private:
  /// The bounds of the end points; control points do not widen them.
  void recomputeBounds();
  template <class Shape>
  void addEdgeRecords(Shape& shape) const;

  std::vector<Edge> edges_;
};

}  // namespace quillon
