#pragma once

#include <cstdint>
#include <span>

#include "swf/SwfTag.h"

namespace quillon {

/// The video codecs a DefineVideoStream can name; only Sorenson H.263 is written.
enum class VideoCodec : uint8_t { SorensonH263 = 2 };

/// A video character (SWF 6 and later): the stream's frame count and picture size. Each frame
/// of the stream then comes in a VideoFrameTag, and a placement's ratio picks the frame shown.
class DefineVideoStreamTag final : public SwfDefinitionTag {
 public:
  DefineVideoStreamTag(CharacterId id, uint16_t frameCount, uint16_t width, uint16_t height, bool smoothing);
  [[nodiscard]] CharacterId characterId() const override { return characterId_; }
  void write(SwfBuffer& out) const override;

 private:
  CharacterId characterId_;
  uint16_t frameCount_, width_, height_;
  bool smoothing_;
};

/// One coded picture of a video stream. The bytes are spliced in by reference: the caller keeps
/// them valid until the tag has been written.
class VideoFrameTag final : public SwfTag {
 public:
  VideoFrameTag(CharacterId streamId, uint16_t frameNumber, std::span<const uint8_t> data);
  void write(SwfBuffer& out) const override;

 private:
  CharacterId streamId_;
  uint16_t frameNumber_;
  std::span<const uint8_t> data_;
};

}  // namespace quillon
