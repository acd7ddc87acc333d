/*
 * Serialises the tags that control a movie's frames, background and display list. A tag with
 * fields first fills a local buffer, because the header written ahead of the body carries its
 * length. ShowFrame has no fields, so it writes a bare header of length 0.
 */
#include "swf/ControlTags.h"

#include <utility>

namespace quillon {
namespace {

uint32_t bit(bool flag) { return flag ? 1 : 0; }

}  // namespace

SetBackgroundColorTag::SetBackgroundColorTag(SwfColor colour) : colour_(colour) { colour_.hasAlpha = false; }

void SetBackgroundColorTag::write(SwfBuffer& out) const {
  SwfBuffer body;
  colour_.write(body);
  out.writeTagHeader(TagCode::SetBackgroundColor, body.length(), &body);
}

GetUrlActionTag::GetUrlActionTag(std::string url, std::string target)
    : url_(std::move(url)), target_(std::move(target)) {}

void GetUrlActionTag::write(SwfBuffer& out) const {
  constexpr uint8_t kActionGetUrl = 0x83, kActionEnd = 0x00;
  SwfBuffer body;
  body.writeByte(kActionGetUrl);
  // An action code of 0x80 or more is followed by the length of its fields.
  body.writeU16(static_cast<uint32_t>(url_.size() + 1 + target_.size() + 1));
  // The length above counts one terminator per string, so both must be written with theirs:
  // "b.swf" and "_level0" give 5 + 1 + 7 + 1 = 14. The end code below is not part of it.
  body.writeString(url_, true);
  body.writeString(target_, true);
  body.writeByte(kActionEnd);
  out.writeTagHeader(TagCode::DoAction, body.length(), &body);
}

void ShowFrameTag::write(SwfBuffer& out) const { out.writeTagHeader(TagCode::ShowFrame, 0); }

void RemoveObjectTag::write(SwfBuffer& out) const {
  SwfBuffer body;
  // Character first, then depth; PlaceObject2 starts with the depth instead.
  body.writeU16(characterId_.value());
  body.writeU16(depth_.value());
  out.writeTagHeader(TagCode::RemoveObject, body.length(), &body);
}

PlaceObject2Tag::PlaceObject2Tag(PlaceObject2Fields fields) : fields_(std::move(fields)) {}

PlaceObject2Tag::PlaceObject2Tag(Depth depth, CharacterId characterId, std::unique_ptr<SwfMatrix> matrix)
    : fields_{.depth = depth, .characterId = characterId, .matrix = std::move(matrix)} {}

PlaceObject2Tag::~PlaceObject2Tag() = default;

void PlaceObject2Tag::write(SwfBuffer& out) const {
  const PlaceObject2Fields& f = fields_;
  SwfBuffer body;
  // Eight flags fill exactly one byte, so the depth starts on a byte boundary. A plain placement
  // with a matrix sets only the matrix and character bits, giving 0x06.
  body.writeBits(0, 1);  // reserved (clip actions, later versions)
  body.writeBits(bit(f.clipDepth.has_value()), 1);
  body.writeBits(bit(f.name.has_value()), 1);
  body.writeBits(bit(f.ratio.has_value()), 1);
  body.writeBits(bit(f.colorTransform != nullptr), 1);
  body.writeBits(bit(f.matrix != nullptr), 1);
  body.writeBits(bit(f.characterId.has_value()), 1);
  body.writeBits(bit(f.move), 1);
  body.writeU16(f.depth.value());
  // The optional fields follow in the reverse order of their flags. A reader finds each one only
  // by the flags before it, so every condition here must match its flag's.
  if (f.characterId) body.writeU16(f.characterId->value());
  if (f.matrix) f.matrix->write(body);
  if (f.colorTransform) f.colorTransform->write(body);
  if (f.ratio) body.writeU16(*f.ratio);
  if (f.name) body.writeString(*f.name, true);
  if (f.clipDepth) body.writeU16(f.clipDepth->value());
  out.writeTagHeader(TagCode::PlaceObject2, body.length(), &body);
}

}  // namespace quillon
