#pragma once

#include <cstdint>

namespace quillon {

/// The SWF tag codes this system writes; all others are never produced.
enum class TagCode : uint16_t {
  End = 0,
  ShowFrame = 1,
  RemoveObject = 5,
  SetBackgroundColor = 9,
  DoAction = 12,
  DefineFont = 10,
  DefineSound = 14,
  StartSound = 15,
  SoundStreamHead = 18,
  SoundStreamBlock = 19,
  DefineBitsJPEG2 = 21,
  PlaceObject2 = 26,
  DefineShape3 = 32,
  DefineText2 = 33,
  DefineVideoStream = 60,
  VideoFrame = 61,
};

/// Whether a file's tag code is one of the above: a file holding any other was not written here.
[[nodiscard]] constexpr bool isWrittenTagCode(uint16_t code) {
  switch (static_cast<TagCode>(code)) {
    case TagCode::End:
    case TagCode::ShowFrame:
    case TagCode::RemoveObject:
    case TagCode::SetBackgroundColor:
    case TagCode::DoAction:
    case TagCode::DefineFont:
    case TagCode::DefineSound:
    case TagCode::StartSound:
    case TagCode::SoundStreamHead:
    case TagCode::SoundStreamBlock:
    case TagCode::DefineBitsJPEG2:
    case TagCode::PlaceObject2:
    case TagCode::DefineShape3:
    case TagCode::DefineText2:
    case TagCode::DefineVideoStream:
    case TagCode::VideoFrame:
      return true;
  }
  return false;
}

}  // namespace quillon
