#pragma once

#include <cstdint>
#include <span>

#include "swf/SwfTag.h"

namespace quillon {

/// A bitmap character from one complete JPEG stream (FF D8 ... FF D9). The stream is spliced into
/// the output by reference, never copied: the caller keeps the bytes valid and unchanged until the
/// file holding this tag has been written.
class DefineBitsJPEG2Tag final : public SwfDefinitionTag {
 public:
  DefineBitsJPEG2Tag(CharacterId id, std::span<const uint8_t> jpeg);
  [[nodiscard]] CharacterId characterId() const override { return characterId_; }
  void write(SwfBuffer& out) const override;

 private:
  CharacterId characterId_;
  std::span<const uint8_t> jpeg_;
};

}  // namespace quillon
