#include "cli/SkipExisting.h"

#include <sys/stat.h>

#include "cli/QuotedName.h"
#include "convert/SplitMovies.h"
#include "swf/SwfFileCheck.h"

namespace quillon {

bool moviesAreComplete(const std::string& movie, unsigned splitFrames, std::string& what) {
  // A clip that fits one movie is not split, so its movie is the unnumbered one.
  const SwfFileFacts whole = examineSwfFile(movie);
  if (whole.complete && (splitFrames == 0 || whole.frameCount <= splitFrames)) {
    what = quotedName(movie) + " exists";
    return true;
  }
  if (splitFrames == 0) return false;
  int movies = 0;
  uint32_t lastFrames = 0;
  for (int number = 1; number <= kMostSplitMovies + 1; ++number) {
    const std::string part = splitMoviePath(movie, number);
    struct stat info {};
    if (::lstat(part.c_str(), &info) != 0) break;
    const SwfFileFacts facts = examineSwfFile(part);
    // Every movie but the last holds as many frames as the split gives each.
    if (!facts.complete || (movies > 0 && lastFrames != splitFrames) || facts.frameCount == 0 ||
        facts.frameCount > splitFrames)
      return false;
    lastFrames = facts.frameCount;
    ++movies;
  }
  if (movies < 2 || movies > kMostSplitMovies) return false;
  what = quotedName(splitMoviePath(movie, 1)) + " to " + quotedName(splitMoviePath(movie, movies)) + " exist";
  return true;
}

}  // namespace quillon
