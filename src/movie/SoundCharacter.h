#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/SoundFormat.h"
#include "audio/SwfRate.h"
#include "movie/Character.h"

namespace quillon {

class DefineSoundTag;

/// One sound carried as an event sound: the first frame it is added to gets its definition
/// (DefineSound), every frame it is added to starts it (StartSound). It is never
/// placed on the display list. The sound is encoded when the character is made, so its id comes
/// before any tag created later.
class SoundCharacter final : public Character {
 public:
  /// From a PCM WAVE file open at its start (null when it could not be opened); see
  /// DefineSoundTag. codeBits is the ADPCM code size, 2 to 5. The id is taken from `ids`.
  SoundCharacter(CharacterIdCounter& ids, std::FILE* file, int codeBits, SwfResampler resample);
  /// From PCM samples, encoded before this returns.
  SoundCharacter(CharacterIdCounter& ids, const PcmSamples& pcm, int codeBits);
  /// The same under an id the caller took before.
  SoundCharacter(CharacterId taken, const PcmSamples& pcm, int codeBits);
  /// A definition without sound data, of `format`'s header fields (DefineSoundTag).
  SoundCharacter(CharacterId taken, const SoundFormat& format, std::string whyNoSound);
  ~SoundCharacter() override;

  void emit(MovieFrame& frame, Movie& movie) override;

  /// Every start first stops the sound, so that it starts afresh even while a player still hears
  /// the end of the previous start: players that mix ahead of the pictures report a sound as long
  /// as the movie still playing when the loop brings frame 0 round, and SyncNoMultiple alone
  /// would then skip every other pass.
  void setRestarts(bool restarts) { restarts_ = restarts; }

  [[nodiscard]] const SoundFormat& format() const { return format_; }
  [[nodiscard]] bool hasSound() const { return hasSound_; }
  /// Why the definition carries no sound data; empty when it does.
  [[nodiscard]] const std::string& whyNoSound() const { return whyNoSound_; }

 private:
  explicit SoundCharacter(std::unique_ptr<DefineSoundTag> soundTag);

  /// The definition until the first emit hands it to that frame.
  std::unique_ptr<DefineSoundTag> soundTag_;
  SoundFormat format_;
  bool hasSound_;
  std::string whyNoSound_;
  bool restarts_ = false;
};

}  // namespace quillon
