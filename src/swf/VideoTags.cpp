/*
 * Writes the two tags of an embedded video: its definition, and one coded picture of it. Both
 * gather their body in a local buffer first, because the tag header states the body's length, and
 * a picture names its definition by character id.
 */
#include "swf/VideoTags.h"

namespace quillon {

DefineVideoStreamTag::DefineVideoStreamTag(CharacterId id, uint16_t frameCount, uint16_t width,
                                           uint16_t height, bool smoothing)
    : characterId_(id), frameCount_(frameCount), width_(width), height_(height), smoothing_(smoothing) {}

void DefineVideoStreamTag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeU16(characterId_.value());
  body.writeU16(frameCount_);
  body.writeU16(width_);
  body.writeU16(height_);
  // Reserved (4 bits), deblocking (3 bits: 0 = as the stream's pictures say), smoothing (1 bit).
  body.writeByte(smoothing_ ? 1 : 0);
  body.writeByte(static_cast<uint8_t>(VideoCodec::SorensonH263));
  out.writeTagHeader(TagCode::DefineVideoStream, body.length(), &body);
}

VideoFrameTag::VideoFrameTag(CharacterId streamId, uint16_t frameNumber, std::span<const uint8_t> data)
    : streamId_(streamId), frameNumber_(frameNumber), data_(data) {}

void VideoFrameTag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeU16(streamId_.value());
  body.writeU16(frameNumber_);
  // The two 16-bit fields come before the data, so 1000 bytes of picture make a body of 1004.
  body.addBlock(data_);
  out.writeTagHeader(TagCode::VideoFrame, body.length(), &body);
}

}  // namespace quillon
