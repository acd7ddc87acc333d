#pragma once

#include <memory>
#include <string_view>

#include "sources/VideoSource.h"

namespace quillon {

enum class SourceKind { None, Avi, Mpeg, QuickTime };

/// The kind a path names by its last three characters, compared without regard to ASCII case:
/// "avi", "mpg", "mov". Only the characters count, not a dot: "myavi" is an AVI, ".mpeg" is none.
[[nodiscard]] SourceKind sourceKindFor(std::string_view path);

/// A new, unopened source of that kind; null for SourceKind::None.
[[nodiscard]] std::unique_ptr<VideoSource> createVideoSource(SourceKind kind);

}  // namespace quillon
