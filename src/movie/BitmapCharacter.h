#pragma once

#include <cstdint>
#include <span>

#include "movie/StyledCharacter.h"

namespace quillon {

/// One JPEG picture shown as a rectangle filled with it, without an outline. The JPEG bytes are
/// referenced, not copied: they must outlive Movie::write of the movie this character goes into.
class BitmapCharacter final : public StyledCharacter {
 public:
  BitmapCharacter(int xmin, int ymin, int xmax, int ymax, int widthPx, int heightPx,
                  std::span<const uint8_t> jpeg);
  void emit(MovieFrame& frame, Movie& movie) override;
};

}  // namespace quillon
