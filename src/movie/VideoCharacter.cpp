/*
 * Defines a video stream, places it once and then feeds it coded pictures. emit has to come first,
 * because it stores the character id and the depth that addPicture uses for every later picture.
 */
#include "movie/VideoCharacter.h"

#include <cassert>

#include "movie/Movie.h"
#include "swf/ControlTags.h"
#include "swf/VideoTags.h"

namespace quillon {

VideoCharacter::VideoCharacter(uint16_t frameCount, uint16_t width, uint16_t height)
    : frameCount_(frameCount), width_(width), height_(height) {}

void VideoCharacter::emit(MovieFrame& frame, Movie& movie) {
  if (!defined) {
    auto definition = std::make_unique<DefineVideoStreamTag>(movie.characterIds().next(), frameCount_, width_,
                                                             height_, false);
    id = definition->characterId();
    frame.append(std::move(definition));
    defined = true;
  }
  const CharacterId placed = id.value_or(CharacterId());
  auto& tag = frame.append(std::make_unique<PlaceObject2Tag>(
      PlaceObject2Fields{.depth = depth, .characterId = placed, .ratio = 0}));
  movie.recordPlacement(placed, tag, depth);
  // Read back from the tag only after the placement is recorded, since a streamed movie replaces
  // the requested depth with its own number and later moves must name that one.
  shownAt_ = tag.depth();
}

// Picture 0 needs no move, as the placement already has ratio 0; picture 5 appends its data and
// then a move to ratio 5.
void VideoCharacter::addPicture(MovieFrame& frame, uint16_t number, std::span<const uint8_t> data) {
  assert(id && shownAt_ && "a picture is added only after the stream was placed");
  frame.append(std::make_unique<VideoFrameTag>(id.value_or(CharacterId()), number, data));
  // Players show the picture that the placement's ratio names, so every frame moves it on.
  if (number > 0 && shownAt_)
    frame.append(std::make_unique<PlaceObject2Tag>(
        PlaceObject2Fields{.depth = *shownAt_, .ratio = number, .move = true}));
}

}  // namespace quillon
