#pragma once

#include <cstdint>
#include <memory>

#include "player/SwfSoundDecoder.h"

namespace quillon {

/// Where the preview's event sounds go. Voices are named by the sound's character id so that
/// the player can honour SyncNoMultiple and SyncStop.
class SwfSoundOutput {
 public:
  virtual ~SwfSoundOutput() = default;
  virtual void start(uint16_t soundId, const PcmSound& sound, int loops) = 0;
  [[nodiscard]] virtual bool isPlaying(uint16_t soundId) const = 0;
  virtual void stop(uint16_t soundId) = 0;
  virtual void stopAll() = 0;
};

/// Plays through the default audio output of Qt Multimedia, one sink per voice. Without an
/// audio device (a server, CI) it plays nothing and reports nothing.
[[nodiscard]] std::unique_ptr<SwfSoundOutput> makeQtSoundOutput();

}  // namespace quillon
