#include "convert/ConversionSteps.h"

#include <sys/stat.h>

#include "convert/Generate.h"
#include "movie/Movie.h"
#include "sources/SourceSelection.h"

namespace quillon {
namespace {

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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

std::string clipTooLongMessage(double outExact, unsigned frameRate, uint32_t maxFrames) {
  const uint32_t seconds = frameRate > 0 ? maxFrames / frameRate : 0;
  return "This clip would need " + std::to_string(static_cast<long long>(outExact)) + " frames at " +
         std::to_string(frameRate) + " frames per second; a movie holds at most " +
         std::to_string(maxFrames) + ", a clip of " + std::to_string(seconds / 60) + " minutes " +
         std::to_string(seconds % 60) + " seconds at this rate.";
}

SoundTrackChoice chooseSoundTrack(SourceKind kind, ConversionSettings& settings) {
  if (kind == SourceKind::Avi) {
    if (!settings.encodeAudio && !settings.useExternalAudio) settings.encodeAudio = 1;
  } else if (settings.encodeAudio && !settings.useExternalAudio) {
    settings.encodeAudio = 0;
  }
  if (!settings.encodeAudio) return SoundTrackChoice::None;
  return settings.useExternalAudio ? SoundTrackChoice::External : SoundTrackChoice::Internal;
}

std::string resolveOutputPath(const ConversionSettings& settings, UserInterface& ui) {
  std::string path =
      settings.requestedOutputPath.empty() ? outputPathFor(settings.inputPath) : settings.requestedOutputPath;
  if (sameFile(path, settings.inputPath)) {
    ui.showMessage("The movie would replace its own input: " + path, "", MessageIcon::Warning);
    return {};
  }
  return path;
}

bool writeMovie(Movie& movie, const std::string& path, UserInterface& ui) {
  if (movie.write(path)) return true;
  ui.showMessage("Cannot write " + path, "", MessageIcon::Warning);
  return false;
}

}  // namespace quillon
