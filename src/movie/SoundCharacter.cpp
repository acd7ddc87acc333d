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

SoundCharacter::SoundCharacter(std::FILE* file, int codeBits, SwfResampler resample)
    : SoundCharacter(std::make_unique<DefineSoundTag>(file, codeBits, resample)) {}

SoundCharacter::SoundCharacter(const PcmSamples& pcm, int codeBits)
    : SoundCharacter(std::make_unique<DefineSoundTag>(pcm, codeBits)) {}

SoundCharacter::~SoundCharacter() = default;

void SoundCharacter::emit(MovieFrame& frame, Movie&) {
  if (!defined && soundTag_) {
    const auto playback = static_cast<uint8_t>(format_.rateCode * 4 + format_.is16Bit * 2 + format_.isStereo);
    // The stream head's count field is 16 bits; no stream follows it, so a longer sound loses
    // nothing by the truncation.
    frame.append(std::make_unique<SoundStreamHeadTag>(playback, format_.isStereo,
                                                      static_cast<uint16_t>(format_.sampleCount)));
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
