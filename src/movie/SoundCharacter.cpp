#include "movie/SoundCharacter.h"

#include <utility>

#include "audio/DefineSoundTag.h"
#include "audio/SoundTags.h"
#include "movie/MovieFrame.h"

namespace quillon {

SoundCharacter::SoundCharacter(std::unique_ptr<DefineSoundTag> soundTag)
    : soundTag_(std::move(soundTag)),
      format_(soundTag_->format()),
      hasSound_(soundTag_->hasSound()),
      whyNoSound_(soundTag_->whyNoSound()) {
  id = soundTag_->characterId();
}

SoundCharacter::SoundCharacter(CharacterIdCounter& ids, std::FILE* file, int codeBits, SwfResampler resample)
    : SoundCharacter(std::make_unique<DefineSoundTag>(ids.next(), file, codeBits, resample)) {}

SoundCharacter::SoundCharacter(CharacterIdCounter& ids, const PcmSamples& pcm, int codeBits)
    : SoundCharacter(std::make_unique<DefineSoundTag>(ids.next(), pcm, codeBits)) {}

SoundCharacter::SoundCharacter(CharacterId taken, const PcmSamples& pcm, int codeBits)
    : SoundCharacter(std::make_unique<DefineSoundTag>(taken, pcm, codeBits)) {}

SoundCharacter::SoundCharacter(CharacterId taken, const SoundFormat& format, std::string whyNoSound)
    : SoundCharacter(std::make_unique<DefineSoundTag>(taken, format, std::move(whyNoSound))) {}

SoundCharacter::~SoundCharacter() = default;

void SoundCharacter::emit(MovieFrame& frame, Movie&) {
  if (!defined && soundTag_) {
    // No SoundStreamHead: beside an event sound it would announce a stream that never comes,
    // which players ignore but FFmpeg lists as a sound it cannot decode.
    frame.append(std::move(soundTag_));
    defined = true;
  }
  // The id was taken from the sound's definition at construction.
  const CharacterId soundId = id.value_or(CharacterId());
  if (restarts_)
    frame.append(std::make_unique<StartSoundTag>(soundId, SoundInfo({.syncFlags = SoundInfo::kSyncStop})));
  frame.append(std::make_unique<StartSoundTag>(soundId, SoundInfo::playOnce()));
}

}  // namespace quillon
