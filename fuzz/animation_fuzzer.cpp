// Feeds arbitrary bytes to the GIF, PNG and WebP animation decoders and draws every picture, as
// a movie made of the animation would.
#include <cstdint>
#include <span>
#include <string>

#include "image/AnimationDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string reason;
  std::unique_ptr<quillon::AnimationDecoder> animation =
      quillon::openAnimation(std::span<const uint8_t>(data, size), reason);
  if (!animation) return 0;
  // Twice, the second time after a rewind, as a movie of two plays asks.
  for (int play = 0; play < 2; ++play) {
    for (size_t i = 0; i < animation->delays().size(); ++i) {
      if (!animation->drawNext(reason)) break;
      volatile uint8_t corner = animation->row(animation->height() - 1)[animation->width() * 4 - 1];
      (void)corner;
    }
    if (!animation->rewind()) break;
  }
  return 0;
}
