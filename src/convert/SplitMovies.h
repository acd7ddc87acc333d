#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"

namespace quillon {

class AtomicFile;

/// How a clip of outFrames frames is cut into movies of at most splitFrames frames (0: one
/// movie), so that a player, or a page playing them one after another, can hold each.
struct MovieSplit {
  int perMovie = 0;  ///< frames of every movie but the last
  int movies = 1;
};
[[nodiscard]] MovieSplit movieSplitFor(int outFrames, unsigned splitFrames);

/// The most movies one clip is split into: each is a file of its own, all wait as temporary
/// files until the last is written, and a clip of a few pictures spread over days must not fill
/// a folder.
inline constexpr int kMostSplitMovies = 1000;

/// Why a clip of outFrames frames at frameRate is not split as asked, or empty when it may be:
/// past kMostOutputFrames in all, or into more than kMostSplitMovies movies (the reason names
/// the --split-frames that would do).
[[nodiscard]] std::string splitRefusal(const MovieSplit& split, double outFrames, unsigned frameRate);

/// The name of movie `number` (from 1) of a split clip: "clip.swf" becomes "clip-2.swf"; a name
/// without an extension gets the number at its end.
[[nodiscard]] std::string splitMoviePath(const std::string& path, int number);

/// The address, relative to a movie beside it, of the movie at `path`: its file name with every
/// byte but letters, digits and "-._~" percent-encoded, as players resolve it against the movie
/// playing (a space or "#" would otherwise end or change the name).
[[nodiscard]] std::string siblingMovieUrl(const std::string& path);

/// Whether `name` could be movie `number` of a split clip whose movie would be `path`: the
/// same folder, stem and extension with "-N" between. For finding movies a split may write
/// before knowing how many it writes.
[[nodiscard]] bool isSplitMoviePath(const std::string& path, const std::string& name);

/// The movies of an earlier, longer split of the clip whose movie is `path`, numbered from
/// movies + 1 on up to the first number missing, for the new split of `movies` movies (0 for a
/// clip that fits one unnumbered movie) to remove when it lands. Fails, saying why, when one of
/// them is not a movie this system wrote, or when a name of the old or new set is the movie of another file
/// beside the clip (take-2.swf of take-2.avi): the run is then refused before converting. With movies 0 such
/// files are left alone instead, as the clip writes none of those names.
[[nodiscard]] Result<std::vector<std::string>> staleSplitMovies(const std::string& path, int movies);

/// The movies of one split clip, each complete in its temporary file, put in place together
/// once the last is written: a run that fails before leaves the earlier set as it was.
class MovieSet {
 public:
  MovieSet();
  ~MovieSet();
  MovieSet(const MovieSet&) = delete;
  MovieSet& operator=(const MovieSet&) = delete;

  void add(std::unique_ptr<AtomicFile> movie);
  /// Renames every movie over its name, in order, then removes `stale`. Fails, naming the path
  /// and why, when a name can no longer be written (nothing is renamed then) or a rename fails;
  /// the movies not yet renamed are removed.
  [[nodiscard]] Status land(const std::vector<std::string>& stale);

 private:
  std::vector<std::unique_ptr<AtomicFile>> movies_;
};

}  // namespace quillon
