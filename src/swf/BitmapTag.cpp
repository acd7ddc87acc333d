#include "swf/BitmapTag.h"

namespace quillon {

DefineBitsJPEG2Tag::DefineBitsJPEG2Tag(CharacterId id, std::span<const uint8_t> jpeg)
    : characterId_(id), jpeg_(jpeg) {}

void DefineBitsJPEG2Tag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeU16(characterId_.value());
  // An empty tables segment (end-of-image, start-of-image) leads the stream and one more
  // end-of-image closes it: a layout every player accepts, the oldest ones included.
  for (uint32_t b : {0xFF, 0xD9, 0xFF, 0xD8}) body.writeByte(b);
  body.addBlock(jpeg_);
  body.writeByte(0xFF);
  body.writeByte(0xD9);
  out.writeTagHeader(TagCode::DefineBitsJPEG2, body.length(), &body);
}

}  // namespace quillon
