#pragma once

// Shared by the platform layer's media readers; never included above src/platform/.

#include <string>

#include "platform/FfmpegHandles.h"

namespace quillon::ffmpeg {

/// Keeps FFmpeg's own log quiet: bad input is reported through our error texts, and its lines
/// only appear while the development trace is on.
void quietLogs();

/// FFmpeg's text for an error code.
[[nodiscard]] std::string errorText(int code);

/// Opens path with the demuxer of that short name (null: probe), every stream but `keep`
/// discarded (keep < 0: all kept). Null, with the reason in *error, on failure.
[[nodiscard]] FormatContextPtr openInput(const std::string& path, const char* demuxer, int keep,
                                         std::string* error);

/// The colour matrix a decoded picture declares, as a libswscale SWS_CS_ number (the default when
/// it declares none), and whether its samples use the full range. Decoders copy these fields
/// from the file unchecked, so they are read as plain integers: a value no enumerator names is
/// no reason for undefined behaviour.
[[nodiscard]] int colourMatrixOf(const AVFrame& frame);
[[nodiscard]] bool isFullRange(const AVFrame& frame);

}  // namespace quillon::ffmpeg
