#pragma once

#include <cstdint>

#include "swf/CharacterIds.h"
#include "swf/SwfBuffer.h"
#include "swf/TagCode.h"

namespace quillon {

/// One SWF tag. A tag writes itself completely, header included: it builds its body in a buffer
/// of its own, then writes the header with the body's exact length into the destination.
class SwfTag {
 public:
  virtual ~SwfTag() = default;
  virtual void write(SwfBuffer& out) const = 0;
  /// True only for ShowFrame, by which the file counts its frames.
  [[nodiscard]] virtual bool showsFrame() const { return false; }

 protected:
  SwfTag() = default;
  SwfTag(const SwfTag&) = delete;
  SwfTag& operator=(const SwfTag&) = delete;
};

/// A tag that defines a character. Concrete definitions are given their id when they are made,
/// taken from the counter of the movie that builds them, so ids follow construction order.
class SwfDefinitionTag : public SwfTag {
 public:
  /// The definition's character id. The base holds none: it asserts in debug builds and answers 0.
  [[nodiscard]] virtual CharacterId characterId() const;
  void write(SwfBuffer& out) const override;
};

}  // namespace quillon
