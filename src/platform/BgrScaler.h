#pragma once

// Shared by the platform layer's picture decoders; never included above src/platform/.

#include "platform/FfmpegHandles.h"

namespace quillon::ffmpeg {

/// Points `scaler` at turning pictures like `frame` into width × height BGR24 rows, reading
/// them with the colour matrix and range the frame declares. libswscale keeps the context while
/// the pictures keep their size and format. False when it has no conversion from the frame's
/// pixel format.
[[nodiscard]] bool prepareBgrScaler(SwsContextPtr& scaler, const AVFrame& frame, int width, int height);

}  // namespace quillon::ffmpeg
