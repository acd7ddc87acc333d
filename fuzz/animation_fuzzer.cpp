// Feeds arbitrary bytes to the GIF, PNG and WebP animation decoders and draws every picture, as
// a movie made of the animation would.
#include <cstdint>
#include <span>
#include <memory>
#include <utility>

#include "image/AnimationDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillon::Result<std::unique_ptr<quillon::AnimationDecoder>> opened =
      quillon::openAnimation(std::span<const uint8_t>(data, size));
  if (!opened || !*opened) return 0;
  const std::unique_ptr<quillon::AnimationDecoder> animation = std::move(opened).value();
  // Twice, the second time after a rewind, as a movie of two plays asks.
  for (int play = 0; play < 2; ++play) {
    for (size_t i = 0; i < animation->delays().size(); ++i) {
      if (!animation->drawNext()) break;
      volatile uint8_t corner = animation->row(animation->height() - 1)[animation->width() * 4 - 1];
      (void)corner;
    }
    if (!animation->rewind()) break;
  }
  return 0;
}
