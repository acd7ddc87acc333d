#include "movie/ShapeCharacter.h"

#include <algorithm>
#include <limits>

#include "movie/MovieFrame.h"
#include "swf/FontTag.h"
#include "swf/ShapeTag.h"

namespace quillon {
namespace {

int clampToInt(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

ShapeCharacter::ShapeCharacter(int x0, int y0) : StyledCharacter(0, 0, 0, 0) {
  edges_.push_back(Edge{true, x0, y0, 0, 0});
  recomputeBounds();
}

void ShapeCharacter::addLine(int dx, int dy) {
  edges_.push_back(Edge{true, dx, dy, 0, 0});
  recomputeBounds();
}

void ShapeCharacter::addCurve(int controlDX, int controlDY, int anchorDX, int anchorDY) {
  edges_.push_back(Edge{false, anchorDX, anchorDY, controlDX, controlDY});
  recomputeBounds();
}

void ShapeCharacter::recomputeBounds() {
  int64_t x = edges_.front().dx, y = edges_.front().dy;
  int64_t minX = x, maxX = x, minY = y, maxY = y;
  for (size_t i = 1; i < edges_.size(); ++i) {
    const Edge& e = edges_[i];
    x += e.straight ? e.dx : int64_t{e.controlDX} + e.dx;
    y += e.straight ? e.dy : int64_t{e.controlDY} + e.dy;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  bounds = SwfRect(clampToInt(minX), clampToInt(minY), clampToInt(maxX), clampToInt(maxY));
}

template <class Shape>
void ShapeCharacter::addEdgeRecords(Shape& shape) const {
  for (size_t i = 1; i < edges_.size(); ++i) {
    const Edge& e = edges_[i];
    if (e.straight)
      shape.addRecord(std::make_unique<StraightEdgeRecord>(e.dx, e.dy));
    else
      shape.addRecord(std::make_unique<CurvedEdgeRecord>(e.controlDX, e.controlDY, e.dx, e.dy));
  }
  shape.addRecord(std::make_unique<EndShapeRecord>());
}

std::unique_ptr<GlyphShape> ShapeCharacter::glyphRecords() const {
  auto glyph = std::make_unique<GlyphShape>();
  const Edge& origin = edges_.front();
  glyph->addRecord(
      std::make_unique<StyleChangeRecord>(false, false, true, false, true, origin.dx, origin.dy, 0, 1, 0));
  addEdgeRecords(*glyph);
  return glyph;
}

void ShapeCharacter::emit(MovieFrame& frame, Movie& movie) {
  if (!defined) {
    auto shape = std::make_unique<DefineShape3Tag>(bounds);
    id = shape->characterId();
    addStyles(frame, *shape);
    const Edge& origin = edges_.front();
    shape->addRecord(std::make_unique<StyleChangeRecord>(false, true, true, false, true, origin.dx, origin.dy,
                                                         0, fillStyleIndex, lineStyleIndex));
    addEdgeRecords(*shape);
    frame.append(std::move(shape));
    defined = true;
  }
  place(frame, movie);
}

}  // namespace quillon
