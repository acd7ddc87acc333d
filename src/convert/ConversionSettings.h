#pragma once

#include <string>

namespace quillon {

/// How a video movie carries its sound: one event sound started with the first frame, or a
/// stream spread over the frames that players keep the pictures in step with.
enum class SoundSync { Event, Stream };

/// What one conversion reads and writes. The dialog keeps one for the life of the program (never
/// saved); the command line builds one per run.
struct ConversionSettings {
  static constexpr unsigned kMinFrameRate = 2, kMaxFrameRate = 25, kDefaultFrameRate = 8;
  static constexpr unsigned kMinQuality = 25, kMaxQuality = 100, kDefaultQuality = 50;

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
  /// Event sound unless the person asks for the sound to be kept in step with the pictures.
  SoundSync soundSync = SoundSync::Event;
};

}  // namespace quillon
