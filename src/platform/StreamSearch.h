#pragma once

// Shared by the platform layer's readers; never included above src/platform/.

#include "platform/FfmpegHandles.h"

namespace quillon::ffmpeg {

/// The first stream of this kind in an opened input; -1 when it has none. A video stream must be
/// a moving picture: cover art rides in some files as a one-picture video stream, marked as an
/// attached picture.
[[nodiscard]] int firstStream(const AVFormatContext& format, AVMediaType type);

}  // namespace quillon::ffmpeg
