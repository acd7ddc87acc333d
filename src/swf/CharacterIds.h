#pragma once

#include <cstdint>

#include "swf/SwfValues.h"

namespace quillon {

/// The character ids of one run of movies, one after the other: the dialog keeps one for its
/// whole life, so that ids go on after a movie that was never written, while two conversions
/// running at once each number their own. The first id after a reset is 1.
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

/// Points this thread's definition tags at `counter` for the scope's life; the previous
/// counter comes back when it ends. A thread that never opened a scope numbers with a counter
/// of its own.
class CharacterIdScope {
 public:
  explicit CharacterIdScope(CharacterIdCounter& counter);
  ~CharacterIdScope();
  CharacterIdScope(const CharacterIdScope&) = delete;
  CharacterIdScope& operator=(const CharacterIdScope&) = delete;

 private:
  CharacterIdCounter* previous_;
};

/// The counter definition tags on this thread take their ids from.
[[nodiscard]] CharacterIdCounter& currentCharacterIds();
/// currentCharacterIds().next().
[[nodiscard]] CharacterId nextCharacterId();
/// Sets the current counter back so that the next movie starts again at id 1; SwfFile::write
/// calls it once the output file exists.
void resetCharacterIds();

}  // namespace quillon
