// The preview player's parser, timeline, sound decoder and video decoder on arbitrary bytes: a
// damaged movie must be refused or played without reading out of bounds, whatever it claims.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "player/SwfParser.h"
#include "player/SwfSoundDecoder.h"
#include "player/SwfTimeline.h"
#include "platform/SorensonDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The outline --info reads walks the same tags by other paths.
  (void)quillon::parseSwf(std::span<const uint8_t>(data, size), quillon::SwfParseDepth::Outline);
  auto movie = quillon::parseSwf(std::span<const uint8_t>(data, size));
  if (!movie) return 0;
  quillon::SwfTimeline timeline(*movie);
  int frames = timeline.frameCount() < 64 ? timeline.frameCount() : 64;
  for (int i = 0; i <= frames; ++i) timeline.advance();
  for (const auto& [id, character] : movie->dictionary)
    if (const auto* sound = std::get_if<quillon::SwfSound>(&character)) (void)quillon::decodeSound(*sound);
  (void)quillon::decodeStream(*movie, 0);
  for (const auto& [id, video] : movie->videoStreams) {
    auto decoder = quillon::SorensonDecoder::open();
    if (!decoder) continue;
    int decoded = 0;
    for (const auto& [number, coded] : video.frames) {
      if (++decoded > 64) break;
      (void)quillon::SorensonDecoder::isKeyframe(coded);
      (void)(*decoder)->decode(coded);
    }
  }
  return 0;
}
