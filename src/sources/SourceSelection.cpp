#include "sources/SourceSelection.h"

#include <cctype>

#include "sources/AviSource.h"
#include "sources/MpegSource.h"
#include "sources/QuickTimeSource.h"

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
    case SourceKind::Avi:
      return std::make_unique<AviSource>();
    case SourceKind::Mpeg:
      return std::make_unique<MpegSource>();
    case SourceKind::QuickTime:
      return std::make_unique<QuickTimeSource>();
    default:
      return nullptr;
  }
}

}  // namespace quillon
