#include "swf/BitmapTag.h"

namespace quillon {

DefineBitsJPEG2Tag::DefineBitsJPEG2Tag(std::span<const uint8_t> jpeg)
    : characterId_(nextCharacterId()), jpeg_(jpeg) {}

void DefineBitsJPEG2Tag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeU16(characterId_);
  // An empty encoding table (end-of-image, start-of-image) ahead of the stream: old players expect
  // the tables and the image as two concatenated streams.
  for (uint32_t b : {0xFF, 0xD9, 0xFF, 0xD8}) body.writeByte(b);
  body.addBlock(jpeg_);
  body.writeByte(0xFF);
  body.writeByte(0xD9);
  out.writeTagHeader(TagCode::DefineBitsJPEG2, body.length(), &body);
}

}  // namespace quillon
