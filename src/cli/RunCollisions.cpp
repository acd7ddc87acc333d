#include "cli/RunCollisions.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "base/PathNames.h"
#include "cli/QuotedName.h"
#include "convert/Generate.h"
#include "convert/SplitMovies.h"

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

std::optional<FileIdentity> identifyFolder(const std::string& path) {
  struct stat info {};
  if (::stat(folderOf(path).c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, {}};
}

std::optional<FileIdentity> identify(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return FileIdentity{info.st_dev, info.st_ino, {}};
  const std::string name = nameOf(path);
  std::optional<FileIdentity> folder = identifyFolder(path);
  if (name.empty() || !folder) return std::nullopt;
  folder->name = name;
  return folder;
}

bool same(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b,
          const std::string& pathA, const std::string& pathB) {
  return a && b ? *a == *b : pathA == pathB;
}

/// Whether `path` could be one of the movies a clip whose movie is `movie` is split into; a
/// split's count is known only once its clip is open, so every number counts.
bool couldBePart(const std::string& movie, const std::string& path) {
  if (!isSplitMoviePath(nameOf(movie), nameOf(path))) return false;
  const std::optional<FileIdentity> a = identifyFolder(movie), b = identifyFolder(path);
  return a && b ? *a == *b : folderOf(movie) == folderOf(path);
}

/// The option that would keep the movie of `input` off `other` (an input or the sound file),
/// when one would: their whole names, or else another folder.
std::string avoidingHint(const CommandLineRequest& request, const std::string& input,
                         const std::string& other) {
  if (!request.settings.requestedOutputPath.empty() || nameOf(input) == nameOf(other)) return {};
  if (!request.keepExtension)
    return " (--keep-extension names each movie after its input's whole name: " +
           quotedName(nameOf(input) + ".swf") + ")";
  if (request.outputDir.empty()) return " (--output-dir DIR writes the movies to another folder)";
  return {};
}

}  // namespace

std::string findRunCollision(const CommandLineRequest& request) {
  const ConversionSettings& settings = request.settings;
  std::vector<std::optional<FileIdentity>> inputs;
  // Standard input is no file a movie could land on.
  for (const std::string& input : request.inputs)
    inputs.push_back(input == "-" ? std::nullopt : identify(input));
  const bool hasSoundFile =
      settings.useExternalAudio && settings.encodeAudio && !settings.externalAudioPath.empty();
  const std::optional<FileIdentity> sound =
      hasSoundFile ? identify(settings.externalAudioPath) : std::nullopt;

  std::vector<std::string> movies;
  std::vector<std::optional<FileIdentity>> movieIds;
  std::vector<char> splits;
  for (size_t i = 0; i < request.inputs.size(); ++i) {
    const std::string& input = request.inputs[i];
    // Nor is a movie bound for standard output.
    if (request.toStandardOutput) continue;
    const std::string movie = moviePathFor(request, input);
    const std::optional<FileIdentity> id = identify(movie);
    // Only a clip is split; its movies may take any number.
    const bool split = settings.splitFrames > 0 && convertsAsVideo(input);
    const auto meets = [&](const std::optional<FileIdentity>& otherId, const std::string& other) {
      return same(id, otherId, movie, other) || (split && couldBePart(movie, other));
    };
    const std::string start = (split ? "the movies of " : "the movie of ") + quotedName(input) + ", " +
                              quotedName(split ? splitMoviePath(movie, 1) + "..." : movie) + ", ";
    for (size_t k = 0; k < movies.size(); ++k)
      if (meets(movieIds[k], movies[k]) || (splits[k] && couldBePart(movies[k], movie)))
        return start + "would replace the movie of " + quotedName(request.inputs[k]) +
               " made earlier in this run" + avoidingHint(request, input, request.inputs[k]);
    for (size_t j = 0; j < request.inputs.size(); ++j)
      if (j != i && request.inputs[j] != "-" && meets(inputs[j], request.inputs[j]))
        return start + "would replace the input " + quotedName(request.inputs[j]) +
               avoidingHint(request, input, request.inputs[j]);
    if (hasSoundFile && meets(sound, settings.externalAudioPath))
      return start + "would replace the sound file" +
             avoidingHint(request, input, settings.externalAudioPath);
    movies.push_back(movie);
    movieIds.push_back(id);
    splits.push_back(split ? 1 : 0);
  }
  return {};
}

}  // namespace quillon
