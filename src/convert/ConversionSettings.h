#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/JpegOptions.h"
#include "swf/CharacterIds.h"

namespace quillon {

/// How a video movie carries its sound: one event sound started with the first frame, or a
/// stream spread over the frames that players keep the pictures in step with.
enum class SoundSync { Event, Stream };

/// The stretch of a clip that becomes the movie, from its first picture on the clip's clock. The
/// movie's frames fall where the whole clip's would: the stretch starts at the frame on show at
/// its start.
struct ClipStretch {
  int64_t startMicros = 0;
  int64_t durationMicros = 0;  ///< 0: to the clip's end
  [[nodiscard]] bool whole() const { return startMicros == 0 && durationMicros == 0; }
};

/// The size of the movie's pictures: the input's, unless scaled to a size or bounded by one.
struct PictureSizing {
  /// A size to scale to; 0 keeps the input's, -1 on one side follows the other's aspect.
  int scaleWidth = 0, scaleHeight = 0;
  /// Pictures larger than this on either side shrink, keeping their aspect, until they fit; 0
  /// bounds nothing.
  int maxWidth = 0, maxHeight = 0;
  [[nodiscard]] bool none() const {
    return scaleWidth == 0 && scaleHeight == 0 && maxWidth == 0 && maxHeight == 0;
  }
};

/// The movie's picture size for an input of width × height under `sizing`, each side at least 1
/// and rounded to the nearest pixel.
struct PictureSize {
  int width = 0, height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};
[[nodiscard]] PictureSize sizedPicture(const PictureSizing& sizing, int width, int height);

/// What one conversion reads and writes. The dialog keeps one for the life of the program (of it
/// only the smaller-files choice is remembered between runs); the command line builds one per run.
struct ConversionSettings {
  static constexpr unsigned kMinFrameRate = 2, kMaxFrameRate = 25, kDefaultFrameRate = 8;
  static constexpr unsigned kMinQuality = 25, kMaxQuality = 100, kDefaultQuality = 50;
  static constexpr unsigned kMinSoundBits = 2, kMaxSoundBits = 5;

  std::string inputPath;
  unsigned frameRate = kDefaultFrameRate;
  unsigned quality = kDefaultQuality;
  int encodeAudio = 0;
  int useExternalAudio = 0;
  std::string externalAudioPath;
  /// The movie the last successful conversion wrote.
  std::string outputPath;
  /// Where the next movie goes; empty means beside the input (outputPathFor).
  std::string requestedOutputPath;
  /// Huffman tables fitted to each picture: smaller movies, the same pixels.
  bool optimizeJpeg = false;
  /// How finely the pictures keep their colour.
  ChromaSampling chroma = ChromaSampling::k420;
  /// ADPCM bits per sound sample, kMinSoundBits..kMaxSoundBits; 0 keeps each track's own depth.
  unsigned soundBits = 0;
  /// The person asked for the sound file alone (the command line's --audio-file): one that cannot
  /// be used fails the conversion rather than leaving the movie silent.
  bool soundFileRequired = false;
  /// Event sound unless the person asks for the sound to be kept in step with the pictures.
  SoundSync soundSync = SoundSync::Event;
  /// Threads that compress the pictures of a clip: 0 one per hardware thread, 1 the caller's only.
  unsigned jobs = 0;
  /// Where the movie's character ids come from; copies of the settings share it, so the dialog's
  /// ids go on across its conversions. A conversion running beside another needs its own.
  std::shared_ptr<CharacterIdCounter> characterIds = std::make_shared<CharacterIdCounter>();
  /// Frames per movie when a long clip is to be written as several (name-1.swf, name-2.swf…); 0
  /// writes one movie.
  unsigned splitFrames = 0;
  /// Every movie the last conversion wrote when it wrote several, in order; outputPath is the first.
  std::vector<std::string> outputParts;
  /// The pictures as one Sorenson H.263 video stream (a SWF 6 movie) instead of a JPEG each:
  /// players then hold a few decoded pictures at a time instead of all of them.
  bool videoStream = false;
  /// The part of a clip to convert; a still picture is always whole.
  ClipStretch stretch;
  /// The pictures' size in the movie.
  PictureSizing sizing;
  /// Also write NAME.html beside the movie, which plays it in Ruffle's web build, with what it
  /// needs to play from disk or from a web server (a ruffle/ folder, a script copy of each movie).
  bool page = false;
  /// The page the last conversion wrote, when it wrote one.
  std::string pagePath;
};

/// What the frame encoder is asked for in a conversion with these settings.
[[nodiscard]] inline JpegOptions jpegOptionsFor(const ConversionSettings& settings) {
  return JpegOptions(static_cast<int>(settings.quality), settings.optimizeJpeg, settings.chroma);
}

}  // namespace quillon
