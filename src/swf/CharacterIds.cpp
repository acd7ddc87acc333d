/*
 * Numbers characters from a counter of the thread's own unless a CharacterIdScope has bound
 * another; scopes nest, each remembering the counter it replaced.
 */
#include "swf/CharacterIds.h"

namespace quillon {
namespace {

thread_local CharacterIdCounter threadCounter;
thread_local CharacterIdCounter* boundCounter = nullptr;

}  // namespace

CharacterId CharacterIdCounter::next() {
  if (last_ >= kMaxIds) {
    exhausted_ = true;
    return CharacterId();
  }
  // Incremented before use, so ids run from 1 to 65535; only a request beyond that sets
  // exhausted_.
  return CharacterId(static_cast<uint16_t>(++last_));
}

void CharacterIdCounter::reset() {
  last_ = 0;
  exhausted_ = false;
}

CharacterIdScope::CharacterIdScope(CharacterIdCounter& counter) : previous_(boundCounter) {
  boundCounter = &counter;
}

CharacterIdScope::~CharacterIdScope() { boundCounter = previous_; }

CharacterIdCounter& currentCharacterIds() { return boundCounter ? *boundCounter : threadCounter; }

CharacterId nextCharacterId() { return currentCharacterIds().next(); }

void resetCharacterIds() { currentCharacterIds().reset(); }

}  // namespace quillon
