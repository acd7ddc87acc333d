#pragma once

#include <string>
#include <vector>

#include "support/JpegDecode.h"

namespace quillon::test {

/// Every width × height picture that `command` (an ffmpeg command line ending in
/// "-f rawvideo -pix_fmt rgb24 -") writes to its standard output, in the order it writes them; a
/// short last picture is dropped. None when the command cannot be started.
[[nodiscard]] std::vector<RgbImage> rawPicturesFrom(const std::string& command, int width, int height);

/// Runs a shell command with its output thrown away; true when it exits with 0.
[[nodiscard]] bool runQuietly(const std::string& command);

}  // namespace quillon::test
