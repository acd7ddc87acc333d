/*
 * Picks a clip reader from the spelling of the path alone; no file is opened. sourceKindFor()
 * turns the path into a kind, and createVideoSource() turns that kind into a reader that still has
 * to be opened.
 */
#include "sources/SourceSelection.h"

#include <cctype>
#include <string>

#include "sources/AviSource.h"
#include "sources/FallbackSource.h"
#include "sources/MediaSource.h"
#include "sources/MpegSource.h"
#include "sources/QuickTimeSource.h"

namespace quillon {
namespace {

std::string lowerExtension(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "clips.d/intro" has no extension, while
  // "a/b.MKV" gives "mkv".
  if (dot == std::string_view::npos || dot < nameStart) return {};
  std::string ending(path.substr(dot + 1));
  // The cast matters: tolower is undefined for a negative char other than EOF.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending;
}

}  // namespace

SourceKind sourceKindFor(std::string_view path) {
  if (path.size() >= 3) {
    std::string_view tail = path.substr(path.size() - 3);
    auto is = [&](const char* ending) {
      for (size_t i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != ending[i]) return false;
      return true;
    };
    if (is("avi")) return SourceKind::Avi;
    if (is("mpg")) return SourceKind::Mpeg;
    if (is("mov")) return SourceKind::QuickTime;
  }
  // Reached by endings the three-character test misses: "clip.m2ts" has the tail "2ts" and is
  // found here as Media.
  const std::string ending = lowerExtension(path);
  if (ending.empty()) return SourceKind::None;
  for (std::string_view e : kMpegEndings)
    if (ending == e) return SourceKind::Mpeg;
  for (std::string_view e : kMediaEndings)
    if (ending == e) return SourceKind::Media;
  return SourceKind::None;
}

std::unique_ptr<VideoSource> createVideoSource(SourceKind kind) {
  switch (kind) {
    case SourceKind::Avi:
      return std::make_unique<AviSource>();
    case SourceKind::Mpeg:
      // MpegSource goes first and MediaSource second, as the second takes over what the first does
      // not read.
      return std::make_unique<FallbackSource>(std::make_unique<MpegSource>(),
                                              std::make_unique<MediaSource>());
    case SourceKind::QuickTime:
      return std::make_unique<QuickTimeSource>();
    case SourceKind::Media:
      return std::make_unique<MediaSource>();
    default:
      return nullptr;
  }
}

}  // namespace quillon
