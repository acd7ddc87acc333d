#pragma once

#include <cstdint>
#include <string>

#include "convert/ConversionSettings.h"

namespace quillon {

/// A time as FFmpeg writes one: seconds ("12.5") or [hh:]mm:ss[.fraction] ("1:02:03.25"), in
/// microseconds (a finer fraction is cut). False, with the reason in `error`, for anything else,
/// a negative time included.
[[nodiscard]] bool parseClipTime(const std::string& text, int64_t& micros, std::string& error);

/// --max-size's WxH: two sides of 1 pixel or more.
[[nodiscard]] bool parseMaxSize(const std::string& text, PictureSizing& sizing, std::string& error);

/// --scale's W:H: sides of 1 pixel or more, or -1 for one that follows the other's aspect
/// (-1:-1 keeps the input's size).
[[nodiscard]] bool parseScale(const std::string& text, PictureSizing& sizing, std::string& error);

}  // namespace quillon
