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

/// A frame action loading the movie at `url` (relative to this one's) into `target`: at the end of
/// one movie, "_level0" puts the next in its place, so that movies cut from one clip play on.
class GetUrlActionTag final : public SwfTag {
 public:
  GetUrlActionTag(std::string url, std::string target);
  void write(SwfBuffer& out) const override;

 private:
  std::string url_, target_;
};

/// Ends a frame; the file counts frames by these.
class ShowFrameTag final : public SwfTag {
 public:
  void write(SwfBuffer& out) const override;
  [[nodiscard]] bool showsFrame() const override { return true; }
};

class RemoveObjectTag final : public SwfTag {
 public:
  RemoveObjectTag(CharacterId characterId, Depth depth) : characterId_(characterId), depth_(depth) {}
  void write(SwfBuffer& out) const override;

  /// The movie writer gives every removal its final depth before the tags are written.
  void setDepth(Depth depth) { depth_ = depth; }
  [[nodiscard]] Depth depth() const { return depth_; }
  [[nodiscard]] CharacterId characterId() const { return characterId_; }

 private:
  CharacterId characterId_;
  Depth depth_;
};

/// What a PlaceObject2 carries, for designated initialisers: every optional part is written, and
/// its flag set, when it is given. `move` modifies the object already at the depth instead of
/// placing a new one.
struct PlaceObject2Fields {
  Depth depth = Depth();
  std::optional<CharacterId> characterId = std::nullopt;
  std::unique_ptr<SwfMatrix> matrix = nullptr;
  std::unique_ptr<SwfRecord> colorTransform = nullptr;
  std::optional<uint16_t> ratio = std::nullopt;
  std::optional<std::string> name = std::nullopt;
  std::optional<Depth> clipDepth = std::nullopt;
  bool move = false;
};

class PlaceObject2Tag final : public SwfTag {
 public:
  explicit PlaceObject2Tag(PlaceObject2Fields fields);
  /// The common case: a new instance of a character, optionally transformed.
  PlaceObject2Tag(Depth depth, CharacterId characterId, std::unique_ptr<SwfMatrix> matrix = nullptr);
  ~PlaceObject2Tag() override;
  void write(SwfBuffer& out) const override;

  /// The movie writer gives every placement its final depth before the tags are written.
  void setDepth(Depth depth) { fields_.depth = depth; }
  [[nodiscard]] Depth depth() const { return fields_.depth; }
  /// Absent for a move that keeps the character at the depth.
  [[nodiscard]] std::optional<CharacterId> characterId() const { return fields_.characterId; }
  [[nodiscard]] const SwfMatrix* matrix() const { return fields_.matrix.get(); }

 private:
  PlaceObject2Fields fields_;
};

}  // namespace quillon
