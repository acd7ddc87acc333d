#include <memory>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "convert/Banner.h"
#include "convert/ConversionSteps.h"
#include "convert/FrameEncoder.h"
#include "convert/Generate.h"
#include "convert/PlayerLimits.h"
#include "convert/SoundTrack.h"
#include "movie/BitmapCharacter.h"
#include "movie/Movie.h"
#include "sources/SourceSelection.h"

namespace quillon {
namespace {

/// The SWF header counts frames in 16 bits.
constexpr double kMaxMovieFrames = 65535;

/// Keeps a movie's held JPEG streams close to their real size: every frame's bytes stay in memory
/// until the file is written.
void trim(std::vector<uint8_t>& jpeg) {
  if (jpeg.capacity() > jpeg.size() + jpeg.size() / 4) jpeg.shrink_to_fit();
}

}  // namespace

bool convertVideo(ConversionSettings& settings, UserInterface& ui) {
  const std::string inputPath = settings.inputPath;
  const unsigned frameRate = settings.frameRate;
  const JpegOptions jpegOptions = jpegOptionsFor(settings);

  const SourceKind kind = sourceKindFor(inputPath);
  std::unique_ptr<VideoSource> source = createVideoSource(kind);
  if (!source || frameRate == 0) return false;
  const SoundTrackChoice sound = chooseSoundTrack(kind, settings);

  // A clip that cannot be opened, or has no picture to show, fails before any frame is asked for.
  int w = 0, h = 0;
  float r = 0;
  if (source->open(inputPath.c_str()) != source_status::kOk ||
      source->getFrameSize(w, h) != source_status::kOk || w <= 0 || h <= 0 || w > kMaxPictureSide ||
      h > kMaxPictureSide || source->getFrameRate(r) != source_status::kOk || !(r > 0))
    return false;
  const int n = source->getFrameCount();
  if (n < 0) return false;

  const FrameSampling sampling = frameSamplingFor(*source, n, r, frameRate);
  if (sampling.outExact > kMaxMovieFrames) {
    ui.showMessage("This clip would need " + std::to_string(static_cast<long long>(sampling.outExact)) +
                       " frames at " + std::to_string(frameRate) +
                       " frames per second; a movie holds at most 65535.",
                   "", MessageIcon::Warning);
    return false;
  }
  const int outFrames = sampling.outFrames;
  warnAboutPlayerLimits(sampling.outExact, frameRate, w, h, ui);
  const std::string outputPath = resolveOutputPath(settings, ui);
  if (outputPath.empty()) return false;

  // The JPEG streams are referenced by the bitmap tags until the movie is written, so they are
  // declared before the movie and outlive it.
  std::vector<std::vector<uint8_t>> buffers(static_cast<size_t>(outFrames));
  std::vector<std::unique_ptr<BitmapCharacter>> characters(static_cast<size_t>(outFrames));
  Movie movie;

  std::unique_ptr<SoundStream> soundStream =
      addSoundTrack(movie.frame(0), sound, *source, settings, {outFrames, frameRate}, ui);

  movie.rate = static_cast<int>(frameRate);
  movie.width = w * kTwipsPerPixel;
  movie.height = h * kTwipsPerPixel;

  std::string error;
  for (int i = 0; i < outFrames; ++i) {
    VideoFrame frame;
    if (source->getFrame(frame, sampling.sourceFrame(i)) != source_status::kOk || !frame.pixels) return false;

    // The frame's rows are compressed where they lie: wrapping them in a DIB first would copy
    // every picture once more.
    std::vector<uint8_t>& jpeg = buffers[static_cast<size_t>(i)];
    if (!encodeJpegFrame(frame, jpegOptions, jpeg, &error)) {
      ui.showMessage(error, "", MessageIcon::Warning);
      return false;
    }
    trim(jpeg);
    // The rectangle keeps the clip's size; a picture of another size is scaled into it.
    characters[static_cast<size_t>(i)] = std::make_unique<BitmapCharacter>(
        0, 0, w * kTwipsPerPixel, h * kTwipsPerPixel, frame.width, frame.height, jpeg);

    MovieFrame& current = movie.frame(i);
    if (soundStream) soundStream->addBlock(current, i);
    current.add(*characters[static_cast<size_t>(i)]);
    if (i > 0)
      current.remove(*characters[static_cast<size_t>(i - 1)]);
    else
      addBanner(current, static_cast<float>(w) * kBannerScalePerPixel);
    current.setBackground(kBackgroundColour);
    // A one-frame movie is complete after its only frame.
    if (outFrames > 1)
      ui.setProgress(i, outFrames - 1);
    else
      ui.setProgress(1, 1);
  }

  if (!writeMovie(movie, outputPath, ui)) return false;
  characters.clear();
  buffers.clear();
  source.reset();
  settings.outputPath = outputPath;
  if (outFrames > 1) ui.setProgress(outFrames - 1, outFrames - 1);
  return true;
}

}  // namespace quillon
