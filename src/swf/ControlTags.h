#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "swf/SwfRecords.h"
#include "swf/SwfTag.h"

namespace quillon {

/// The movie's background; always written as RGB, whatever alpha the colour was built with.
class SetBackgroundColorTag final : public SwfTag {
 public:
  explicit SetBackgroundColorTag(SwfColor colour);
  void write(SwfBuffer& out) const override;

 private:
  SwfColor colour_;
};

/// Ends a frame; the file counts frames by these.
class ShowFrameTag final : public SwfTag {
 public:
  void write(SwfBuffer& out) const override;
  [[nodiscard]] bool showsFrame() const override { return true; }
};

class RemoveObjectTag final : public SwfTag {
 public:
  RemoveObjectTag(uint16_t characterId, uint16_t depth) : characterId_(characterId), depth_(depth) {}
  void write(SwfBuffer& out) const override;

  /// The movie writer gives every removal its final depth before the tags are written.
  void setDepth(uint16_t depth) { depth_ = depth; }
  [[nodiscard]] uint16_t depth() const { return depth_; }
  [[nodiscard]] uint16_t characterId() const { return characterId_; }

 private:
  uint16_t characterId_;
  uint16_t depth_;
};

class PlaceObject2Tag final : public SwfTag {
 public:
  /// Optional parts are present when given: matrix and colour transform when not null, name when
  /// it has a value.
  PlaceObject2Tag(bool hasClipDepth, bool hasRatio, bool hasCharacter, bool move, uint16_t depth,
                  uint16_t characterId, std::unique_ptr<SwfMatrix> matrix,
                  std::unique_ptr<SwfRecord> colorTransform, uint16_t ratio, std::optional<std::string> name,
                  uint16_t clipDepth);
  /// The common case: a new instance of a character, optionally transformed.
  PlaceObject2Tag(uint16_t depth, uint16_t characterId, std::unique_ptr<SwfMatrix> matrix = nullptr);
  ~PlaceObject2Tag() override;
  void write(SwfBuffer& out) const override;

  /// The movie writer gives every placement its final depth before the tags are written.
  void setDepth(uint16_t depth) { depth_ = depth; }
  [[nodiscard]] uint16_t depth() const { return depth_; }
  [[nodiscard]] uint16_t characterId() const { return characterId_; }
  [[nodiscard]] const SwfMatrix* matrix() const { return matrix_.get(); }

 private:
  bool hasClipDepth_;
  bool hasRatio_;
  bool hasCharacter_;
  bool move_;
  uint16_t depth_;
  uint16_t characterId_;
  std::unique_ptr<SwfMatrix> matrix_;
  std::unique_ptr<SwfRecord> colorTransform_;
  uint16_t ratio_;
  std::optional<std::string> name_;
  uint16_t clipDepth_;
};

}  // namespace quillon
