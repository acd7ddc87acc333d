/*
 * Numbers characters upwards from 1; the call after 65535 sets the exhausted flag until reset
 * clears it.
 */
#include "swf/CharacterIds.h"

namespace quillon {

CharacterId CharacterIdCounter::next() {
  if (last_ >= kMaxIds) {
    exhausted_ = true;
    return CharacterId();
  }
  return CharacterId(static_cast<uint16_t>(++last_));
}

void CharacterIdCounter::reset() {
  last_ = 0;
  exhausted_ = false;
}

}  // namespace quillon
