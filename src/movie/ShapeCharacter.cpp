/*
 * Keeps an outline as a list of edges and writes it out as a placed shape or as a font glyph. Each
 * added edge refreshes the bounds, which the shape definition takes when emit first builds it.
 * Both outputs open with a style change that moves to the origin, then share one routine for the
 * remaining edges and the end record. Later emits only place the shape again, until something
 * clears the defined flag.
 */
#include "movie/ShapeCharacter.h"

#include <algorithm>
#include <limits>

#include "movie/Movie.h"
#include "movie/MovieFrame.h"
#include "swf/FontTag.h"
#include "swf/ShapeTag.h"

namespace quillon {
namespace {

// Sums beyond 32 bits stick at the nearest limit instead of wrapping, so 2147483648 becomes
// 2147483647.
Twips clampToTwips(int64_t v) {
  return Twips(static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
}

constexpr Twips kNoDelta(0);

}  // namespace

ShapeCharacter::ShapeCharacter(Twips x0, Twips y0) : StyledCharacter(Twips(), Twips(), Twips(), Twips()) {
  edges_.push_back(Edge{true, x0, y0, kNoDelta, kNoDelta});
  recomputeBounds();
}

void ShapeCharacter::addLine(Twips dx, Twips dy) {
  edges_.push_back(Edge{true, dx, dy, kNoDelta, kNoDelta});
  recomputeBounds();
}

void ShapeCharacter::addCurve(Twips controlDX, Twips controlDY, Twips anchorDX, Twips anchorDY) {
  edges_.push_back(Edge{false, anchorDX, anchorDY, controlDX, controlDY});
  recomputeBounds();
}

// Walks the whole chain from the origin in 64 bits, so intermediate sums cannot overflow. From
// (100, 100), a curve with control (50, 0) and anchor (50, 50) ends at (200, 150), giving x 100 to
// 200 and y 100 to 150.
void ShapeCharacter::recomputeBounds() {
  int64_t x = edges_.front().dx.value(), y = edges_.front().dy.value();
  int64_t minX = x, maxX = x, minY = y, maxY = y;
  for (size_t i = 1; i < edges_.size(); ++i) {
    const Edge& e = edges_[i];
    x += e.straight ? e.dx.value() : int64_t{e.controlDX.value()} + e.dx.value();
    y += e.straight ? e.dy.value() : int64_t{e.controlDY.value()} + e.dy.value();
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  bounds = SwfRect(clampToTwips(minX), clampToTwips(minY), clampToTwips(maxX), clampToTwips(maxY));
}

// Starts at element 1, because the caller has already written element 0 as the move to the origin.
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
  glyph->addRecord(std::make_unique<StyleChangeRecord>(StyleChangeFields{
      .moveTo = SwfPoint{origin.dx, origin.dy},
      .fillStyle1 = 1,
  }));
  addEdgeRecords(*glyph);
  return glyph;
}

void ShapeCharacter::emit(MovieFrame& frame, Movie& movie) {
  if (!defined) {
    auto shape = std::make_unique<DefineShape3Tag>(movie.characterIds().next(), bounds);
    id = shape->characterId();
    // Must run before the style change below, which reads the fill and line indices set here.
    addStyles(frame, *shape);
    const Edge& origin = edges_.front();
    shape->addRecord(std::make_unique<StyleChangeRecord>(StyleChangeFields{
        .moveTo = SwfPoint{origin.dx, origin.dy},
        .fillStyle1 = static_cast<uint32_t>(fillStyleIndex),
        .lineStyle = static_cast<uint32_t>(lineStyleIndex),
    }));
    addEdgeRecords(*shape);
    frame.append(std::move(shape));
    defined = true;
  }
  place(frame, movie);
}

}  // namespace quillon
