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
  r.u16();  // the frame's number in its stream
  const size_t bytes = r.remaining();
  if (!r.ok()) return false;
  // A frame of a stream never defined has nothing to show in, as players treat it.
  auto stream = builder.movie.videoStreams.find(id);
  if (stream == builder.movie.videoStreams.end()) return true;
  ++stream->second.framesFound;
  stream->second.bytes += bytes;
  stream->second.largestFrame = std::max<uint64_t>(stream->second.largestFrame, bytes);
  return true;
}

}  // namespace quillon::swfparse
