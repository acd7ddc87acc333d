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
  Twips dx;
  Twips dy;
  Twips controlDX;
  Twips controlDY;
};

/// A vector outline from an origin through a chain of straight and curved edges; also the source
/// of font glyphs. With the defaults it is filled opaque white and outlined in opaque black.
class ShapeCharacter final : public StyledCharacter {
 public:
  ShapeCharacter(Twips x0, Twips y0);
  void addLine(Twips dx, Twips dy);
  void addCurve(Twips controlDX, Twips controlDY, Twips anchorDX, Twips anchorDY);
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
