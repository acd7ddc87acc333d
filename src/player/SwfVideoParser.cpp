#include <algorithm>

#include "player/SwfBitReader.h"
#include "player/SwfTagParsers.h"

namespace quillon::swfparse {

bool readDefineVideoStream(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  const uint16_t id = r.u16();
  SwfVideoStream stream;
  stream.declaredFrames = r.u16();
  stream.width = r.u16();
  stream.height = r.u16();
  r.u8();  // deblocking and smoothing flags
  stream.codec = r.u8();
  if (!r.ok()) return false;
  builder.movie.videoStreams.emplace(id, stream);
  return true;
}

bool readVideoFrame(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  const uint16_t id = r.u16();
  const uint16_t number = r.u16();
  const size_t bytes = r.remaining();
  if (!r.ok()) return false;
  // A frame of a stream never defined has nothing to show in, as players treat it.
  auto stream = builder.movie.videoStreams.find(id);
  if (stream == builder.movie.videoStreams.end()) return true;
  SwfVideoStream& video = stream->second;
  ++video.framesFound;
  video.bytes += bytes;
  video.largestFrame = std::max<uint64_t>(video.largestFrame, bytes);
  // The first frame under a number counts; one past the declared count is never shown.
  if (!builder.outline && number < video.declaredFrames) {
    const std::span<const uint8_t> data = r.rest();
    video.frames.emplace(number, std::vector<uint8_t>(data.begin(), data.end()));
  }
  return true;
}

}  // namespace quillon::swfparse
