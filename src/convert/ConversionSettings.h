#pragma once

#include <memory>
#include <string>

#include "swf/CharacterIds.h"

namespace quillon {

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
  /// Threads that compress the pictures of a clip: 0 one per hardware thread, 1 the caller's only.
  unsigned jobs = 0;
  /// Where the movie's character ids come from; copies of the settings share it, so the dialog's
  /// ids go on across its conversions. A conversion running beside another needs its own.
  std::shared_ptr<CharacterIdCounter> characterIds = std::make_shared<CharacterIdCounter>();
};

}  // namespace quillon
