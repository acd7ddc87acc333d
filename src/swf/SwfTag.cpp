#include "swf/SwfTag.h"

#include <cassert>

namespace quillon {
namespace {

uint16_t characterIdCounter = 0;

}  // namespace

uint16_t SwfDefinitionTag::characterId() const {
  assert(!"this definition tag carries no character id");
  return 0;
}

void SwfDefinitionTag::write(SwfBuffer&) const {}

uint16_t nextCharacterId() { return ++characterIdCounter; }

void resetCharacterIds() { characterIdCounter = 0; }

}  // namespace quillon
