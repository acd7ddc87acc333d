#include "movie/BitmapCharacter.h"

#include "movie/MovieFrame.h"
#include "swf/ShapeTag.h"

namespace quillon {

BitmapCharacter::BitmapCharacter(int xmin, int ymin, int xmax, int ymax, int widthPx, int heightPx,
                                 std::span<const uint8_t> jpeg)
    : StyledCharacter(xmin, ymin, xmax, ymax) {
  setBitmap(widthPx, heightPx, jpeg);
  lineWidth = 0;
}

void BitmapCharacter::emit(MovieFrame& frame, Movie& movie) {
  if (!defined) {
    auto shape = std::make_unique<DefineShape3Tag>(bounds);
    id = shape->characterId();
    addStyles(frame, *shape);
    const int x0 = bounds.xMin, y0 = bounds.yMin, x1 = bounds.xMax, y1 = bounds.yMax;
    // Clockwise on screen; the outline reaches one twip past the bounds on the right and at the
    // bottom, while the tag's RECT stays the bounds themselves.
    shape->addRecord(std::make_unique<StyleChangeRecord>(false, true, true, false, true, x0, y0, 0,
                                                         fillStyleIndex, lineStyleIndex));
    shape->addRecord(std::make_unique<StraightEdgeRecord>(x1 - x0 + 1, 0));
    shape->addRecord(std::make_unique<StraightEdgeRecord>(0, y1 - y0 + 1));
    shape->addRecord(std::make_unique<StraightEdgeRecord>(x0 - x1 - 1, 0));
    shape->addRecord(std::make_unique<StraightEdgeRecord>(0, y0 - y1 - 1));
    shape->addRecord(std::make_unique<EndShapeRecord>());
    frame.append(std::move(shape));
    defined = true;
  }
  place(frame, movie);
}

}  // namespace quillon
