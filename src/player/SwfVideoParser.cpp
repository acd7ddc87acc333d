#include "player/SwfBitReader.h"
#include "player/SwfTagParsers.h"

namespace quillon::swfparse {

bool readDefineVideoStream(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  const uint16_t id = r.u16();
  SwfVideo video;
  video.frameCount = r.u16();
  video.width = r.u16();
  video.height = r.u16();
  r.u8();  // deblocking and smoothing: the preview draws every picture smoothed
  video.codec = r.u8();
  if (!r.ok()) return false;
  builder.define(id, std::move(video));
  return true;
}

bool readVideoFrame(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  const uint16_t id = r.u16();
  const uint16_t number = r.u16();
  const std::span<const uint8_t> data = r.rest();
  if (!r.ok()) return false;
  // A frame of a stream not defined (yet), or one the stream already has, is ignored, as
  // players do; a stream holds no more frames than it declares.
  SwfVideo* video = builder.movie.find<SwfVideo>(id);
  if (video && number < video->frameCount) video->frames.emplace(number, std::vector<uint8_t>(data.begin(), data.end()));
  return true;
}

}  // namespace quillon::swfparse
