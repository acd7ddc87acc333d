/*
 * Works out how many movies a clip needs and derives each one's numbered file name.
 */
#include "convert/SplitMovies.h"

#include <algorithm>

namespace quillon {

MovieSplit movieSplitFor(int outFrames, unsigned splitFrames) {
  MovieSplit split;
  split.perMovie = std::max(outFrames, 1);
  if (splitFrames == 0 || static_cast<unsigned>(split.perMovie) <= splitFrames) return split;
  // Fits an int, being smaller than perMovie was.
  split.perMovie = static_cast<int>(splitFrames);
  // Rounds up: 250 frames at 100 each make 3 movies, the last of 50.
  split.movies = (outFrames + split.perMovie - 1) / split.perMovie;
  return split;
}

std::string splitMoviePath(const std::string& path, int number) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // Without a slash, npos + 1 wraps to 0, so a leading dot, as in ".swf", starts no extension
  // either.
  const size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1
                        ? path.size()
                        : dot;
  return path.substr(0, at) + "-" + std::to_string(number) + path.substr(at);
}

}  // namespace quillon
