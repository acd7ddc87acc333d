#pragma once

#include "swf/SwfValues.h"

namespace quillon {

class MovieFrame;

/// Lays the green "MARBLEWAY" banner, drawn with our own vector font, over the top-left corner of
/// the frame: its text spans 6400 font units, scaled by `scale` (picture width / 600, so it
/// covers 8/15 of the width), and it asks for a depth above every picture.
void addBanner(MovieFrame& frame, float scale);

/// The banner word and its font's properties, for the tests that check them.
inline constexpr const char* kBannerText = "MARBLEWAY";
inline constexpr unsigned kBannerColour = 0xFF00FF00;  ///< opaque green, 0xAABBGGRR
inline constexpr Depth kBannerDepth{3};
/// The depth a picture asks for, below the banner: a character's default depth, which a streamed
/// movie's depth plan must name for the placements to be numbered.
inline constexpr Depth kPictureDepth{1};

}  // namespace quillon
