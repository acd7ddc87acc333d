#include "sources/SourceSelection.h"

#include <cctype>

#if __has_include("sources/AviSource.h")
#include "sources/AviSource.h"
#define QUILLON_HAVE_AVI 1
#endif
#if __has_include("sources/MpegSource.h")
#include "sources/MpegSource.h"
#define QUILLON_HAVE_MPEG 1
#endif
#if __has_include("sources/QuickTimeSource.h")
#include "sources/QuickTimeSource.h"
#define QUILLON_HAVE_QUICKTIME 1
#endif

namespace quillon {

SourceKind sourceKindFor(std::string_view path) {
  if (path.size() < 3) return SourceKind::None;
  std::string_view tail = path.substr(path.size() - 3);
  auto is = [&](const char* ending) {
    for (size_t i = 0; i < 3; ++i)
      if (std::tolower(static_cast<unsigned char>(tail[i])) != ending[i]) return false;
    return true;
  };
  if (is("avi")) return SourceKind::Avi;
  if (is("mpg")) return SourceKind::Mpeg;
  if (is("mov")) return SourceKind::QuickTime;
  return SourceKind::None;
}

std::unique_ptr<VideoSource> createVideoSource(SourceKind kind) {
  switch (kind) {
#ifdef QUILLON_HAVE_AVI
    case SourceKind::Avi:
      return std::make_unique<AviSource>();
#endif
#ifdef QUILLON_HAVE_MPEG
    case SourceKind::Mpeg:
      return std::make_unique<MpegSource>();
#endif
#ifdef QUILLON_HAVE_QUICKTIME
    case SourceKind::QuickTime:
      return std::make_unique<QuickTimeSource>();
#endif
    default:
      return nullptr;
  }
}

}  // namespace quillon
