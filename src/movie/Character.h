#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "swf/CharacterIds.h"
#include "swf/SwfValues.h"

namespace quillon {

class Movie;
class MovieFrame;
struct SwfMatrix;

/// Anything that can be added to a frame. A character appends its definition tags to the first
/// frame it is emitted into, and (if it is placeable) a placement every time. Characters belong to
/// whoever created them, never to the movie, and may be destroyed once no further add or remove
/// will be made for them: the tags they emitted belong to the frames.
class Character {
 public:
  virtual ~Character() = default;
  Character(const Character&) = delete;
  Character& operator=(const Character&) = delete;

  /// Appends the definition tags (the first time only) and places the character, if placeable.
  virtual void emit(MovieFrame& frame, Movie& movie) = 0;
  /// Appends the removal of the character's latest placement and links it to that placement.
  /// Without an open placement nothing is appended (and debug builds assert).
  virtual void emitRemove(MovieFrame& frame, Movie& movie);
  /// Whether a placement carries a MATRIX.
  [[nodiscard]] virtual bool hasMatrix() const { return false; }
  /// The placement MATRIX; asked only when hasMatrix() is true. The caller owns the result.
  [[nodiscard]] virtual std::unique_ptr<SwfMatrix> makeMatrix() const;

  /// Requested display depth: placements with a larger one end up nearer the viewer. The writer
  /// assigns the real depths.
  Depth depth{1};
  /// The definition tags have been appended to a frame; cleared when the definition changes.
  bool defined = false;
  /// Character id, taken from the definition tag when it is created; none before.
  std::optional<CharacterId> id;

 protected:
  Character() = default;
  /// Appends a PlaceObject2 of this character at its requested depth and records it in the movie.
  void place(MovieFrame& frame, Movie& movie);
};

}  // namespace quillon
