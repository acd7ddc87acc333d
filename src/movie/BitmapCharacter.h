#pragma once

#include <cstdint>
#include <span>

#include "movie/StyledCharacter.h"

namespace quillon {

/// One JPEG picture shown as a rectangle filled with it, without an outline. The JPEG bytes are
/// referenced, not copied: they must outlive Movie::write of the movie this character goes into.
class BitmapCharacter final : public StyledCharacter {
 public:
  /// The rectangle's corners in twips; the picture's size in pixels. The bitmap takes its id from
  /// `ids` now, the shape from the movie's counter when first emitted.
  BitmapCharacter(CharacterIdCounter& ids, Twips xmin, Twips ymin, Twips xmax, Twips ymax, Pixels width,
                  Pixels height, std::span<const uint8_t> jpeg);
  void emit(MovieFrame& frame, Movie& movie) override;
};

}  // namespace quillon
