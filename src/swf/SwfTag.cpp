/*
 * Default bodies for definition tags: the base has no id and writes nothing.
 */
#include "swf/SwfTag.h"

#include <cassert>

namespace quillon {
CharacterId SwfDefinitionTag::characterId() const {
  assert(!"this definition tag carries no character id");
  return CharacterId();
}

void SwfDefinitionTag::write(SwfBuffer&) const {}

}  // namespace quillon
