#include "swf/ControlTags.h"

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

void ShowFrameTag::write(SwfBuffer& out) const { out.writeTagHeader(TagCode::ShowFrame, 0); }

void RemoveObjectTag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeU16(characterId_);
  body.writeU16(depth_);
  out.writeTagHeader(TagCode::RemoveObject, body.length(), &body);
}

PlaceObject2Tag::PlaceObject2Tag(bool hasClipDepth, bool hasRatio, bool hasCharacter, bool move,
                                 uint16_t depth, uint16_t characterId, std::unique_ptr<SwfMatrix> matrix,
                                 std::unique_ptr<SwfRecord> colorTransform, uint16_t ratio,
                                 std::optional<std::string> name, uint16_t clipDepth)
    : hasClipDepth_(hasClipDepth),
      hasRatio_(hasRatio),
      hasCharacter_(hasCharacter),
      move_(move),
      depth_(depth),
      characterId_(characterId),
      matrix_(std::move(matrix)),
      colorTransform_(std::move(colorTransform)),
      ratio_(ratio),
      name_(std::move(name)),
      clipDepth_(clipDepth) {}

PlaceObject2Tag::PlaceObject2Tag(uint16_t depth, uint16_t characterId, std::unique_ptr<SwfMatrix> matrix)
    : hasClipDepth_(false),
      hasRatio_(false),
      hasCharacter_(true),
      move_(false),
      depth_(depth),
      characterId_(characterId),
      matrix_(std::move(matrix)),
      ratio_(0),
      clipDepth_(0) {}

PlaceObject2Tag::~PlaceObject2Tag() = default;

void PlaceObject2Tag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeBits(0, 1);  // reserved (clip actions, later versions)
  body.writeBits(bit(hasClipDepth_), 1);
  body.writeBits(bit(name_.has_value()), 1);
  body.writeBits(bit(hasRatio_), 1);
  body.writeBits(bit(colorTransform_ != nullptr), 1);
  body.writeBits(bit(matrix_ != nullptr), 1);
  body.writeBits(bit(hasCharacter_), 1);
  body.writeBits(bit(move_), 1);
  body.writeU16(depth_);
  if (hasCharacter_) body.writeU16(characterId_);
  if (matrix_) matrix_->write(body);
  if (colorTransform_) colorTransform_->write(body);
  if (hasRatio_) body.writeU16(ratio_);
  if (name_) body.writeString(*name_, true);
  if (hasClipDepth_) body.writeU16(clipDepth_);
  out.writeTagHeader(TagCode::PlaceObject2, body.length(), &body);
}

}  // namespace quillon
