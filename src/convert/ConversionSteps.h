#pragma once

#include <cstdint>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "convert/ConversionSettings.h"
#include "convert/UserInterface.h"

namespace quillon {

class Movie;
class VideoSource;
enum class SourceKind;

/// How a clip of n frames at r frames per second becomes a movie at frameRate: outExact output
/// frames (before truncation, so that a movie too long to count is seen), each showing source
/// frame T(i × step).
struct FrameSampling {
  double outExact = 0;
  int outFrames = 0;
  float step = 0;
  /// The whole clip's output frames before the stretch the movie shows: its frame i shows what
  /// the whole clip's frame first + i would.
  int first = 0;
  /// For a source on the movie's frame grid, the source frame of each output frame from `first`
  /// on (the last entry serves any frame beyond); empty otherwise.
  std::shared_ptr<const std::vector<int>> pictures;
  [[nodiscard]] int sourceFrame(int i) const {
    if (pictures && !pictures->empty())
      return (*pictures)[std::min(static_cast<size_t>(i < 0 ? 0 : i), pictures->size() - 1)];
    return static_cast<int>(static_cast<double>(i + first) * static_cast<double>(step));
  }
  /// How many of output frames [from, end) show a picture the frame before them did not: the
  /// bitmaps a movie of those frames defines, since its first frame always shows one.
  [[nodiscard]] int newPictures(int from, int end) const;
};
/// The rates' single-precision values are multiplied in double precision, as the movie's length
/// must match the clip's up to the truncation.
[[nodiscard]] FrameSampling frameSamplingFor(int n, float r, unsigned frameRate);
/// The sampling of a source that puts its pictures on the movie's own frame grid
/// (VideoSource::useOutputGrid): output frame i shows the source frame pictures[i].
[[nodiscard]] FrameSampling frameSamplingOnGrid(double outputFrames, std::vector<int> pictures);
/// frameSamplingFor, or the grid when the source offers one, over the stretch of the clip (the
/// whole clip by default). Fails, saying why, when the stretch starts at or past the clip's end;
/// one that lasts past it stops there.
[[nodiscard]] Result<FrameSampling> frameSamplingFor(VideoSource& source, int n, float r, unsigned frameRate,
                                                     const ClipStretch& stretch);

/// Why a clip of outExact frames at frameRate cannot be a movie of at most maxFrames frames, and
/// how long a clip may be at this rate; `holder` says what holds them.
[[nodiscard]] std::string clipTooLongMessage(double outExact, unsigned frameRate, uint32_t maxFrames,
                                             const std::string& holder = "a movie holds");
/// Why a movie that would show `pictures` different pictures cannot, when its character ids
/// name at most maxPictures, and how long a clip whose every frame is a new picture may be at
/// this rate.
[[nodiscard]] std::string tooManyPicturesMessage(int64_t pictures, unsigned frameRate, uint32_t maxPictures);

enum class SoundTrackChoice { None, Internal, External };
/// A clip with no sound chosen gets its own track, whatever its kind; a chosen WAVE file, or no
/// sound at all (encodeAudio off with the external file chosen), is kept. The adjusted
/// encodeAudio stays in the settings for later conversions.
[[nodiscard]] SoundTrackChoice chooseSoundTrack(SourceKind kind, ConversionSettings& settings);

/// Constants both conversions share.
inline constexpr unsigned kBackgroundColour = 0xFFCDCDCD;  ///< grey 205, 205, 205
inline constexpr float kBannerScalePerPixel =
    0.0016666667f;  ///< a 600-pixel picture shows the banner at scale 1

/// Where the movie of this run goes: the requested path, or the input's name with "swf"; when
/// that folder takes no files the person is offered another place. Fails, saying why, when no
/// place can be written or the movie would overwrite the input itself.
[[nodiscard]] Result<std::string> resolveOutputPath(const ConversionSettings& settings, UserInterface& ui);

/// Writes the movie; fails, saying which file could not be written and why. The movie is
/// consumed either way.
[[nodiscard]] Status writeMovie(Movie& movie, const std::string& path);

}  // namespace quillon
