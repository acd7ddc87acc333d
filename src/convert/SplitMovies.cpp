#include "convert/SplitMovies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/AtomicFile.h"
#include "base/Limits.h"
#include "base/PathNames.h"
#include "convert/ConversionSteps.h"
#include "convert/Generate.h"
#include "swf/SwfFileCheck.h"

namespace quillon {
namespace {

/// Where a movie path's number goes: before its extension, or at its end.
size_t numberAt(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1
             ? path.size()
             : dot;
}

/// The files in the folder of the split clip whose movie is `path` that make movies named like
/// its numbered ones (take-3.avi makes take-3.swf), by those names: one pass over the folder.
std::map<std::string, std::string> numberedMovieOwners(const std::string& path) {
  const std::string name = nameOf(path);
  std::map<std::string, std::string> owners;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folderOf(path), error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string other = entry->path().filename().string();
    const std::string movie = outputPathFor(other);
    if (movie != other && isSplitMoviePath(name, movie)) owners[movie] = other;
  }
  return owners;
}

}  // namespace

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

std::string splitRefusal(const MovieSplit& split, double outFrames, unsigned frameRate) {
  if (!(outFrames < kMostOutputFrames + 1.0))
    return clipTooLongMessage(outFrames, frameRate, kMostOutputFrames, "the movies of one clip hold");
  if (split.movies <= kMostSplitMovies) return {};
  const int frames = static_cast<int>(outFrames);
  const int fewest = (frames + kMostSplitMovies - 1) / kMostSplitMovies;
  return "split at " + std::to_string(split.perMovie) + " frames, this clip of " + std::to_string(frames) +
         " frames would make " + std::to_string(split.movies) + " movies; at most " +
         std::to_string(kMostSplitMovies) + " are written for one clip (--split-frames " +
         std::to_string(fewest) + " or more)";
}

std::string splitMoviePath(const std::string& path, int number) {
  const size_t at = numberAt(path);
  return path.substr(0, at) + "-" + std::to_string(number) + path.substr(at);
}

bool isSplitMoviePath(const std::string& path, const std::string& name) {
  const size_t at = numberAt(path);
  const std::string stem = path.substr(0, at) + "-", extension = path.substr(at);
  if (name.size() <= stem.size() + extension.size() || !name.starts_with(stem) || !name.ends_with(extension))
    return false;
  const std::string number = name.substr(stem.size(), name.size() - stem.size() - extension.size());
  // Numbers are written without leading zeros, from 1.
  return number.front() != '0' && std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::vector<std::string>> staleSplitMovies(const std::string& path, int movies) {
  // A clip that fits one movie writes no numbered name: what is not ours is merely left alone.
  const bool refuse = movies > 0;
  // take-3.swf beside take-3.avi is that clip's movie, whatever a split of take.avi makes or once
  // made: neither written over nor removed.
  const std::map<std::string, std::string> owners = numberedMovieOwners(path);
  std::vector<std::string> stale;
  for (int number = 1;; ++number) {
    const std::string part = splitMoviePath(path, number);
    if (const auto owner = owners.find(nameOf(part)); owner != owners.end()) {
      if (!refuse) continue;
      return fail("cannot write the movies of this clip: " + part + " is the movie of " + owner->second +
                  " beside it; choose another name");
    }
    if (number <= movies) continue;
    struct stat info {};
    if (::lstat(part.c_str(), &info) != 0 && errno == ENOENT) return stale;
    // Only a file this system wrote is removed; a link, or anything else, may be somebody's.
    const SwfFileFacts facts =
        S_ISREG(info.st_mode) ? examineSwfFile(part) : SwfFileFacts{.problem = "it is not a regular file"};
    if (facts.ours) {
      stale.push_back(part);
    } else if (refuse) {
      return fail("cannot write the movies of this clip: " + part + " is left from an earlier split, and " +
                  (facts.complete ? "is not a movie this program wrote" : facts.problem) +
                  "; move it away or choose another name");
    }
  }
}

MovieSet::MovieSet() = default;
MovieSet::~MovieSet() = default;

void MovieSet::add(std::unique_ptr<AtomicFile> movie) { movies_.push_back(std::move(movie)); }

Status MovieSet::land(const std::vector<std::string>& stale) {
  // What may have changed at the names while the movies were made is looked at before any is
  // renamed, so that a name taken meanwhile leaves the whole earlier set as it was.
  for (auto& movie : movies_) {
    if (const std::string why = whyTargetRefused(movie->targetPath()); !why.empty()) {
      const std::string path = movie->targetPath();
      movies_.clear();
      return fail("cannot write " + path + ": " + why);
    }
  }
  for (auto& movie : movies_) {
    if (Status committed = movie->commit(); !committed) {
      const std::string path = movie->targetPath();
      movies_.clear();
      return fail("cannot write " + path + ": " + committed.reason());
    }
  }
  movies_.clear();
  for (const std::string& part : stale) ::unlink(part.c_str());
  return {};
}

std::string siblingMovieUrl(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url;
  for (unsigned char c : name) {
    if (std::isalnum(c) != 0 && c < 0x80) {
      url += static_cast<char>(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace quillon
