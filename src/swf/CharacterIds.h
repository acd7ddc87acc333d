#pragma once

#include <cstdint>

#include "swf/SwfValues.h"

namespace quillon {

/// The character ids of one run of movies, one after the other: the dialog keeps one for its
/// whole life, so that ids go on after a movie that was never written, while two conversions
/// running at once each number their own. Whoever makes a definition tag takes its id from the
/// counter of the movie it belongs to; writing the movie sets the counter back. The first id
/// after a reset is 1.
class CharacterIdCounter {
 public:
  /// Ids are 16-bit and 0 names no character.
  static constexpr uint32_t kMaxIds = 65535;

  /// The next id; 0 once all kMaxIds are taken, and from then on until reset(), so that no id
  /// is handed out twice.
  [[nodiscard]] CharacterId next();
  void reset();
  /// An id was asked for after the last one had been handed out.
  [[nodiscard]] bool exhausted() const { return exhausted_; }
  /// Ids still free before the counter is exhausted.
  [[nodiscard]] uint32_t remaining() const { return kMaxIds - last_; }

 private:
  uint32_t last_ = 0;
  bool exhausted_ = false;
};

}  // namespace quillon
