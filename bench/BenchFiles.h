#pragma once

#include <string>

namespace quillon::bench {

/// `path`, made by FFmpeg's command-line tool from `makeArgs` (its arguments before the output)
/// unless an earlier run left it there; empty when ffmpeg fails. The clips are large and slow to
/// make, so they are kept between runs.
std::string ffmpegClip(const std::string& path, const std::string& makeArgs);

/// A file name in the temp directory that no other benchmark process uses at once:
/// quillon_<prefix>_<process id><ending>.
std::string tempPath(const std::string& prefix, const std::string& ending);

}  // namespace quillon::bench
