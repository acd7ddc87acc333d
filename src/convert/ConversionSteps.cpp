#include "convert/ConversionSteps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "base/AtomicFile.h"
#include "base/PathNames.h"
#include "convert/FailureReasons.h"
#include "convert/Generate.h"
#include "movie/Movie.h"
#include "sources/SourceSelection.h"
#include "sources/VideoSource.h"

namespace quillon {
namespace {

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/// A movie is written beside the file its name leads to and renamed into place, so it is that
/// file's folder that must take new files: 0 when it does, else the system's error.
int folderRefusal(const std::string& name) {
  std::string ignored;
  const std::string linked = followLinks(name, ignored);
  return ::access(folderOf(linked.empty() ? name : linked).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace

FrameSampling frameSamplingFor(int n, float r, unsigned frameRate) {
  FrameSampling s;
  const float rate = static_cast<float>(frameRate);
  s.outExact = static_cast<double>(n) / static_cast<double>(r) * static_cast<double>(rate);
  s.outFrames = s.outExact >= 0 && s.outExact < 2147483647.0 ? static_cast<int>(s.outExact) : 0;
  s.step = static_cast<float>(r / rate);
  return s;
}

int FrameSampling::newPictures(int from, int end) const {
  int count = 0;
  for (int i = from; i < end; ++i)
    if (i == from || sourceFrame(i) != sourceFrame(i - 1)) ++count;
  return count;
}

namespace {

/// "a clip of 21 minutes 50 seconds": as long as `frames` frames last at frameRate.
std::string clipLasting(uint32_t frames, unsigned frameRate) {
  const uint32_t seconds = frameRate > 0 ? frames / frameRate : 0;
  return "a clip of " + std::to_string(seconds / 60) + " minutes " + std::to_string(seconds % 60) +
         " seconds";
}

}  // namespace

std::string clipTooLongMessage(double outExact, unsigned frameRate, uint32_t maxFrames,
                               const std::string& holder) {
  return "This clip would need " + std::to_string(static_cast<long long>(outExact)) + " frames at " +
         std::to_string(frameRate) + " frames per second; " + holder + " at most " +
         std::to_string(maxFrames) + ", " + clipLasting(maxFrames, frameRate) + " at this rate.";
}

std::string tooManyPicturesMessage(int64_t pictures, unsigned frameRate, uint32_t maxPictures) {
  return "This clip would show " + std::to_string(pictures) + " different pictures at " +
         std::to_string(frameRate) + " frames per second; a movie holds at most " +
         std::to_string(maxPictures) + ", as many as " + clipLasting(maxPictures, frameRate) +
         " shows at this rate when every frame is new.";
}

FrameSampling frameSamplingOnGrid(double outputFrames, std::vector<int> pictures) {
  FrameSampling s;
  s.pictures = std::make_shared<const std::vector<int>>(std::move(pictures));
  s.outExact = outputFrames;
  s.outFrames = s.outExact >= 0 && s.outExact < 2147483647.0 ? static_cast<int>(s.outExact) : 0;
  s.step = 1.0f;
  return s;
}

namespace {

/// 12.5 for 12.5 seconds, to the millisecond.
std::string secondsText(double seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

Result<FrameSampling> frameSamplingFor(VideoSource& source, int n, float r, unsigned frameRate,
                                       const ClipStretch& stretch) {
  // The stretch starts with the whole clip's frame on show at its start, so that a trimmed movie
  // shows the very pictures, and plays the very sound, of that part of the whole clip's movie.
  const int64_t start = std::max<int64_t>(stretch.startMicros, 0);
  const int64_t firstFrame = start / 1000000 * frameRate + start % 1000000 * frameRate / 1000000;
  const int first = static_cast<int>(std::min<int64_t>(firstFrame, INT32_MAX));
  double grid = 0;
  std::vector<int> pictures;
  FrameSampling s = source.useOutputGrid(frameRate, first, grid, pictures) && !pictures.empty()
                        ? frameSamplingOnGrid(grid, std::move(pictures))
                        : frameSamplingFor(n, r, frameRate);
  if (stretch.whole()) return s;
  const double startFrames = static_cast<double>(start) * frameRate / 1e6;
  if (!(startFrames < s.outExact)) {
    return fail("the stretch asked for starts at " + secondsText(static_cast<double>(start) / 1e6) +
                " s, past the end of the clip, which lasts " + secondsText(s.outExact / frameRate) +
                " s (see --start)");
  }
  s.first = first;
  s.outExact -= first;
  if (stretch.durationMicros > 0)
    s.outExact = std::min(s.outExact, static_cast<double>(stretch.durationMicros) * frameRate / 1e6);
  s.outFrames = s.outExact >= 0 && s.outExact < 2147483647.0 ? static_cast<int>(s.outExact) : 0;
  return s;
}

SoundTrackChoice chooseSoundTrack(SourceKind, ConversionSettings& settings) {
  // Every kind of source can deliver its own sound now, so each is treated as AVI clips always
  // were.
  if (!settings.encodeAudio && !settings.useExternalAudio) settings.encodeAudio = 1;
  if (!settings.encodeAudio) return SoundTrackChoice::None;
  return settings.useExternalAudio ? SoundTrackChoice::External : SoundTrackChoice::Internal;
}

Result<std::string> resolveOutputPath(const ConversionSettings& settings, UserInterface& ui) {
  std::string path =
      settings.requestedOutputPath.empty() ? outputPathFor(settings.inputPath) : settings.requestedOutputPath;
  // Asked before the work starts, so that a long conversion is not lost at its end.
  for (;;) {
    if (sameFile(path, settings.inputPath)) return fail("the movie would replace its own input");
    if (const std::string why = whyTargetRefused(path); !why.empty())
      return fail("cannot write " + path + ": " + why);
    const int refusal = folderRefusal(path);
    if (refusal == 0) return path;
    const std::string refused = path;
    path = ui.otherOutputPath("Cannot write " + path, path);
    if (path.empty()) return fail(cannotWriteReason(refused, refusal), refusal);
  }
}

Status writeMovie(Movie& movie, const std::string& path) {
  const Status written = movie.write(path);
  if (written) return {};
  return fail(cannotWriteReason(path, written.failure().errorNumber), written.failure().errorNumber);
}

}  // namespace quillon
