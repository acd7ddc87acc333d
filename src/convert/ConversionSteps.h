#pragma once

#include <string>

#include "convert/ConversionSettings.h"
#include "convert/UserInterface.h"

namespace quillon {

class Movie;

/// Constants both conversions share.
inline constexpr unsigned kBackgroundColour = 0xFFCDCDCD;  ///< grey 205, 205, 205
inline constexpr float kBannerScalePerPixel = 0.0016666667f;  ///< a 600-pixel picture shows the banner at scale 1

/// Where the movie of this run goes: the requested path, or the input's name with "swf".
/// Empty, after telling the user, when that would overwrite the input itself.
[[nodiscard]] std::string resolveOutputPath(const ConversionSettings& settings, UserInterface& ui);

/// Writes the movie; on failure tells the user which file could not be written. The movie is
/// consumed either way.
[[nodiscard]] bool writeMovie(Movie& movie, const std::string& path, UserInterface& ui);

}  // namespace quillon
