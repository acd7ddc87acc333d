#pragma once

#include <string>

#include "base/Result.h"
#include "convert/ConversionSettings.h"
#include "convert/UserInterface.h"

namespace quillon {

/// Whether the input makes a video movie: its ending names a clip, or its bytes are an animated
/// GIF, PNG or WebP of more than one picture. Everything else is a still.
[[nodiscard]] bool convertsAsVideo(const std::string& inputPath);

/// The one entry into the pipeline: runs the video conversion for the inputs convertsAsVideo
/// names and the still-image conversion for everything else. On failure it
/// shows "Failed to convert video." with the caption "Caution" and answers false. The caller has
/// already transferred and range-checked frame rate and quality.
bool generate(ConversionSettings& settings, UserInterface& ui);

/// One picture file to a one-frame movie; fails, saying why, when the movie was not written.
[[nodiscard]] Status convertStillImage(ConversionSettings& settings, UserInterface& ui);

/// A clip to a movie at settings.frameRate; fails, saying why, when the movie was not written.
/// A conversion the person stopped fails with no reason.
[[nodiscard]] Status convertVideo(ConversionSettings& settings, UserInterface& ui);

/// The input's name with its extension replaced by "swf"; only a '.' after the last '/' starts an
/// extension, and a name without one gets ".swf" appended.
[[nodiscard]] std::string outputPathFor(const std::string& inputPath);

}  // namespace quillon
