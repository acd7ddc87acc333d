#include "swf/SwfTag.h"

#include <cassert>

namespace quillon {
uint16_t SwfDefinitionTag::characterId() const {
  assert(!"this definition tag carries no character id");
  return 0;
}

void SwfDefinitionTag::write(SwfBuffer&) const {}

}  // namespace quillon
