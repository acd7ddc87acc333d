#pragma once

#include <memory>
#include <optional>

#include "base/Result.h"
#include "convert/ConversionSettings.h"
#include "convert/ConversionSteps.h"
#include "convert/UserInterface.h"
#include "movie/SoundStream.h"
#include "platform/MediaSound.h"

namespace quillon {

class MovieFrame;
class SoundMemory;
class VideoSource;

/// What a sound file states of its sound, read without decoding any of it (a PCM WAVE file by
/// its own reader, any other by libavcodec's), and whether its reader leaves it out at once
/// without holding any of it (a track longer than a conversion may ever hold).
struct StatedSoundFile {
  media::StatedSound sound;
  bool leftOutAtOnce = false;
};
[[nodiscard]] StatedSoundFile statedSoundFile(const std::string& path);

/// How long a movie's pictures last: `frames` frames at `frameRate` frames per second.
struct MovieLength {
  int frames = 0;
  unsigned frameRate = 0;
  /// Frames of the whole clip before the movie's stretch, whose sound the clip's own track skips.
  int first = 0;
};

/// Adds the sound file settings.externalAudioPath to the frame as an event sound in ADPCM of
/// settings.soundBits bits (5 when the user chose none): a PCM WAVE file as it is, any other
/// sound libavcodec decodes resampled to a SWF rate and mixed down to stereo.
/// A file that is missing or rejected still gives the movie its sound tags, without sound data;
/// the user is warned why, or, with settings.soundFileRequired, the answer is a failure that
/// says why. The file keeps its own length: the person chose it. Each pass of the loop starts it
/// afresh, so a file longer than the pictures is heard up to the loop. With `memory`, a decoded
/// track that outgrows it is left out as a file that cannot be used.
[[nodiscard]] Status addExternalSoundTrack(MovieFrame& frame, const ConversionSettings& settings,
                                           UserInterface& ui, SoundMemory* memory = nullptr);

/// Adds the clip's own sound to the frame as an event sound in ADPCM of `soundBits` bits (the
/// settings' choice; 0 keeps the track's own 2), resampled to a SWF rate and mixed down to stereo
/// where needed. Given the movie's length, the sound lasts exactly as long as the pictures (cut,
/// or filled with silence), so that when the movie loops the sound has ended and starts again
/// with the first frame. A clip without sound adds nothing; a track that cannot be used adds
/// nothing and the user is told why; so does one that outgrows `memory`, when given.
void addInternalSoundTrack(MovieFrame& frame, VideoSource& source, UserInterface& ui, unsigned soundBits = 0,
                           std::optional<MovieLength> length = std::nullopt, SoundMemory* memory = nullptr);

/// The sound track `choice` names, for a video movie of `length`: as an event sound added to
/// `first` (frame 0), or, when settings.soundSync asks for a stream, as a SoundStream that the
/// conversion hands every frame to (addBlock) as it builds it. A stream stops with the last
/// frame; the clip's own sound fills it exactly. Null when there is no stream. A required sound
/// file that cannot be used fails, with its reason (empty where the user was already told, as of
/// memory that ran out). The track is decoded within `memory`, when given.
[[nodiscard]] Result<std::unique_ptr<SoundStream>> addSoundTrack(MovieFrame& first, SoundTrackChoice choice,
                                                                 VideoSource& source,
                                                                 const ConversionSettings& settings,
                                                                 MovieLength length, UserInterface& ui,
                                                                 SoundMemory* memory = nullptr);

/// The sound track of a clip written as several movies, read once so that each movie gets its
/// share: the sound of its own frames, as an event sound or, when settings.soundSync asks for it,
/// as a stream.
class SplitSoundTrack {
 public:
  /// Null when there is no sound to give (the user was told why where it matters); a failure, as
  /// addSoundTrack's, when that leaves out a sound file the person required. `whole` is the
  /// length of the whole clip's pictures. The track is decoded within `memory`, when given.
  [[nodiscard]] static Result<std::unique_ptr<SplitSoundTrack>> read(SoundTrackChoice choice,
                                                                     VideoSource& source,
                                                                     const ConversionSettings& settings,
                                                                     MovieLength whole, UserInterface& ui,
                                                                     SoundMemory* memory = nullptr);
  ~SplitSoundTrack();
  SplitSoundTrack(const SplitSoundTrack&) = delete;
  SplitSoundTrack& operator=(const SplitSoundTrack&) = delete;

  /// Gives the movie of the clip's frames [from, to) its event sound, in `first`, that movie's
  /// frame 0: the clip's own sound of exactly that time; of a WAVE file the same, and in the last
  /// movie all that is left of it. A stream adds nothing here.
  void startMovie(MovieFrame& first, int from, int to);
  /// A stream's block for the clip's frame `index`, in the movie that starts at clip frame
  /// movieStart.
  void addBlock(MovieFrame& frame, int index, int movieStart);

 private:
  struct State;
  explicit SplitSoundTrack(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quillon
