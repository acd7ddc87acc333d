#pragma once

#include "convert/ConversionSettings.h"
#include "convert/UserInterface.h"

namespace quillon {

class MovieFrame;
class VideoSource;

/// Adds the WAVE file settings.externalAudioPath to the frame as an event sound in ADPCM of
/// settings.soundBits bits (5 when the user chose none).
/// A file that is missing or rejected still gives the movie its sound tags, without sound data;
/// the user is warned why.
void addExternalSoundTrack(MovieFrame& frame, const ConversionSettings& settings, UserInterface& ui);

/// Adds the clip's own sound to the frame as an event sound in ADPCM of `soundBits` bits (the
/// settings' choice; 0 keeps the track's own 2), resampled to a SWF rate and mixed down to stereo
/// where needed. A clip without sound adds nothing; a track that cannot be used adds nothing and
/// the user is told why.
void addInternalSoundTrack(MovieFrame& frame, VideoSource& source, UserInterface& ui, unsigned soundBits = 0);

}  // namespace quillon
