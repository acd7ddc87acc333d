/*
 * Finds out, before anything is written, whether a movie of the run would land on another movie,
 * another input or the sound file. Each path is first reduced to an identity that also works for
 * files not yet made. Each movie is then compared with the earlier movies, the other inputs and
 * the sound file, in that order, and the first clash found becomes the message.
 */
#include "cli/RunCollisions.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "cli/QuotedName.h"
#include "convert/Generate.h"

namespace quillon {
namespace {

/// Which file a path names, for files that do not exist yet too: an existing file by its
/// device and inode, a missing one by its folder's and its own name.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  // Keeps the two kinds apart: a missing file has a name here, so it cannot equal an existing file
  // or the folder itself.
  std::string name;  ///< empty for an existing file
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identify(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link and its target, or two hard links, count as one file.
  if (::stat(path.c_str(), &info) == 0) return FileIdentity{info.st_dev, info.st_ino, {}};
  const size_t slash = path.rfind('/');
  // "a.swf" gives ".", "/a.swf" gives "/" and "out/a.swf" gives "out".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A path ending in a slash, or one in a folder that cannot be read with stat, has no identity.
  if (name.empty() || ::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, name};
}

bool same(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b, const std::string& pathA,
          const std::string& pathB) {
  // Without both identities only the spelling is left to compare.
  return a && b ? *a == *b : pathA == pathB;
}

}  // namespace

std::string findRunCollision(const CommandLineRequest& request) {
  const ConversionSettings& settings = request.settings;
  std::vector<std::optional<FileIdentity>> inputs;
  for (const std::string& input : request.inputs) inputs.push_back(identify(input));
  const bool hasSoundFile = settings.useExternalAudio && settings.encodeAudio && !settings.externalAudioPath.empty();
  const std::optional<FileIdentity> sound = hasSoundFile ? identify(settings.externalAudioPath) : std::nullopt;

  std::vector<std::string> movies;
  std::vector<std::optional<FileIdentity>> movieIds;
  for (size_t i = 0; i < request.inputs.size(); ++i) {
    const std::string& input = request.inputs[i];
    const std::string movie =
        settings.requestedOutputPath.empty() ? outputPathFor(input) : settings.requestedOutputPath;
    const std::optional<FileIdentity> id = identify(movie);
    const std::string start = "the movie of " + quotedName(input) + ", " + quotedName(movie) + ", ";
    for (size_t k = 0; k < movies.size(); ++k)
      if (same(id, movieIds[k], movie, movies[k]))
        return start + "would replace the movie of " + quotedName(request.inputs[k]) + " made earlier in this run";
    for (size_t j = 0; j < request.inputs.size(); ++j)
      if (j != i && same(id, inputs[j], movie, request.inputs[j]))
        return start + "would replace the input " + quotedName(request.inputs[j]);
    if (hasSoundFile && same(id, sound, movie, settings.externalAudioPath))
      return start + "would replace the sound file";
    // Added after the checks, so a movie is not compared with itself.
    movies.push_back(movie);
    movieIds.push_back(id);
  }
  return {};
}

}  // namespace quillon
