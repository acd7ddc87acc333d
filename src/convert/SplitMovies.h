#pragma once

#include <string>

namespace quillon {

/// How a clip of outFrames frames is cut into movies of at most splitFrames frames (0: one
/// movie), so that a player, or a page playing them one after another, can hold each.
struct MovieSplit {
  int perMovie = 0;  ///< frames of every movie but the last
  int movies = 1;
};
[[nodiscard]] MovieSplit movieSplitFor(int outFrames, unsigned splitFrames);

/// The name of movie `number` (from 1) of a split clip: "clip.swf" becomes "clip-2.swf"; a name
/// without an extension gets the number at its end.
[[nodiscard]] std::string splitMoviePath(const std::string& path, int number);

}  // namespace quillon
