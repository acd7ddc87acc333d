#pragma once

#include <cstdint>

namespace quillon {

/// The SWF tag codes this system writes; all others are never produced.
enum class TagCode : uint16_t {
  End = 0,
  ShowFrame = 1,
  RemoveObject = 5,
  SetBackgroundColor = 9,
  DefineFont = 10,
  DefineSound = 14,
  StartSound = 15,
  SoundStreamHead = 18,
  SoundStreamBlock = 19,
  DefineBitsJPEG2 = 21,
  PlaceObject2 = 26,
  DefineShape3 = 32,
  DefineText2 = 33,
};

}  // namespace quillon
