#include "movie/Character.h"

#include <cassert>

#include "movie/Movie.h"
#include "swf/ControlTags.h"

namespace quillon {

std::unique_ptr<SwfMatrix> Character::makeMatrix() const { return nullptr; }

void Character::place(MovieFrame& frame, Movie& movie) {
  assert(id && "a character is placed only after its definition took an id");
  const CharacterId placed = id.value_or(CharacterId());
  std::unique_ptr<SwfMatrix> matrix = hasMatrix() ? makeMatrix() : nullptr;
  // Always a new instance: the move form is never used, so every placement gets its own depth.
  auto& tag = frame.append(std::make_unique<PlaceObject2Tag>(depth, placed, std::move(matrix)));
  movie.recordPlacement(placed, tag, depth);
}

void Character::emitRemove(MovieFrame& frame, Movie& movie) {
  // The depth is provisional: the writer gives the removal the final depth of its placement.
  const CharacterId removed = id.value_or(CharacterId());
  auto removal = std::make_unique<RemoveObjectTag>(removed, depth);
  if (!id || !movie.recordRemoval(removed, *removal)) {
    assert(!"removing a character that has no open placement");
    return;
  }
  frame.append(std::move(removal));
}

}  // namespace quillon
