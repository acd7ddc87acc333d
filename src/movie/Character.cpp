#include "movie/Character.h"

#include <cassert>

#include "movie/Movie.h"
#include "swf/ControlTags.h"

namespace quillon {

std::unique_ptr<SwfMatrix> Character::makeMatrix() const { return nullptr; }

void Character::place(MovieFrame& frame, Movie& movie) {
  assert(id >= 0 && "a character is placed only after its definition took an id");
  std::unique_ptr<SwfMatrix> matrix = hasMatrix() ? makeMatrix() : nullptr;
  // Always a new instance: the move form is never used, so every placement gets its own depth.
  auto& tag =
      frame.append(std::make_unique<PlaceObject2Tag>(depth, static_cast<uint16_t>(id), std::move(matrix)));
  movie.recordPlacement(id, tag, depth);
}

void Character::emitRemove(MovieFrame& frame, Movie& movie) {
  // The depth is provisional: the writer gives the removal the final depth of its placement.
  auto removal = std::make_unique<RemoveObjectTag>(static_cast<uint16_t>(id), depth);
  if (!movie.recordRemoval(id, *removal)) {
    assert(!"removing a character that has no open placement");
    return;
  }
  frame.append(std::move(removal));
}

}  // namespace quillon
