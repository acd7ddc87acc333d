#include "movie/BitmapCharacter.h"

#include "movie/Movie.h"
#include "movie/MovieFrame.h"
#include "swf/ShapeTag.h"

namespace quillon {

BitmapCharacter::BitmapCharacter(CharacterIdCounter& ids, Twips xmin, Twips ymin, Twips xmax, Twips ymax,
                                 Pixels width, Pixels height, std::span<const uint8_t> jpeg)
    : StyledCharacter(xmin, ymin, xmax, ymax) {
  setBitmap(ids, width, height, jpeg);
  lineWidth = Twips(0);
}

void BitmapCharacter::emit(MovieFrame& frame, Movie& movie) {
  if (!defined) {
    auto shape = std::make_unique<DefineShape3Tag>(movie.characterIds().next(), bounds);
    id = shape->characterId();
    addStyles(frame, *shape);
    const Twips x0 = bounds.xMin, y0 = bounds.yMin, x1 = bounds.xMax, y1 = bounds.yMax;
    const Twips none(0), oneTwip(1);
    // Clockwise on screen; the outline reaches one twip past the bounds on the right and at the
    // bottom, while the tag's RECT stays the bounds themselves. The line style is selected
    // although a picture has none.
    shape->addRecord(std::make_unique<StyleChangeRecord>(StyleChangeFields{
        .moveTo = SwfPoint{x0, y0},
        .fillStyle1 = static_cast<uint32_t>(fillStyleIndex),
        .lineStyle = static_cast<uint32_t>(lineStyleIndex),
    }));
    shape->addRecord(std::make_unique<StraightEdgeRecord>(x1 - x0 + oneTwip, none));
    shape->addRecord(std::make_unique<StraightEdgeRecord>(none, y1 - y0 + oneTwip));
    shape->addRecord(std::make_unique<StraightEdgeRecord>(x0 - x1 - oneTwip, none));
    shape->addRecord(std::make_unique<StraightEdgeRecord>(none, y0 - y1 - oneTwip));
    shape->addRecord(std::make_unique<EndShapeRecord>());
    frame.append(std::move(shape));
    defined = true;
  }
  place(frame, movie);
}

}  // namespace quillon
