#pragma once

#include <memory>
#include <string_view>

#include "sources/VideoSource.h"

namespace quillon {

enum class SourceKind { None, Avi, Mpeg, QuickTime, Media };

/// The kind a path names. First by its last three characters, compared without regard to ASCII
/// case: "avi", "mpg", "mov" (only the characters count, not a dot: "myavi" is an AVI). Then by
/// the extension after the name's last dot: "mpeg", "m1v" and "m2v" are MPEG like .mpg, and the
/// endings of kMediaEndings go to the platform layer's demuxers. Anything else is none.
[[nodiscard]] SourceKind sourceKindFor(std::string_view path);

/// The extensions (lower case, without the dot) that choose SourceKind::Media: containers, then
/// elementary streams and raw pictures.
inline constexpr std::string_view kMediaEndings[] = {"mp4", "m4v",  "mkv", "webm", "flv",  "wmv", "asf",
                                                     "ts",  "m2ts", "mts", "3gp",  "ogv",  "vob", "dv",
                                                     "mxf", "h264", "264", "hevc", "h265", "ivf", "y4m"};
/// The extensions beyond "mpg" that choose SourceKind::Mpeg.
inline constexpr std::string_view kMpegEndings[] = {"mpeg", "m1v", "m2v"};

/// A new, unopened source of that kind; null for SourceKind::None. An MPEG source hands what our
/// MPEG-1 decoder does not read (MPEG-2, transport streams) to the platform layer.
[[nodiscard]] std::unique_ptr<VideoSource> createVideoSource(SourceKind kind);

}  // namespace quillon
