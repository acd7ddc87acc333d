#pragma once

#include <string>

namespace quillon::test {

/// Writes `frames` pictures of FFmpeg's moving test pattern at width × height, 25 a second, with
/// the ffmpeg command line; `encode` holds its output options ("-c:v mpeg4 -f avi"). Any size
/// from 1 × 1 up. False when ffmpeg fails.
[[nodiscard]] bool makeTestClip(const std::string& path, int width, int height, int frames,
                                const std::string& encode);

}  // namespace quillon::test
