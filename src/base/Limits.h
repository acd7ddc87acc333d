#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon {

/// The largest picture side a movie can carry: every picture travels as a JPEG stream, whose
/// frame header cannot describe more (libjpeg's JPEG_MAX_DIMENSION).
inline constexpr int kMaxPictureSide = 65500;

/// The largest pixel buffer we allocate for one picture; larger claims in a file are refused
/// instead of exhausting memory.
inline constexpr size_t kMaxPictureBytes = size_t{1} << 30;

/// What one reader may hold in memory for one outside file (a picture with its decoding buffers,
/// a sound file's samples, a movie's index): a file whose claims need more is refused with that
/// reason instead of exhausting the machine.
inline constexpr size_t kMemoryBudget = size_t{1} << 30;

/// The reason given for a picture beyond those limits.
[[nodiscard]] inline std::string pictureSizeReason(int64_t width, int64_t height) {
  return "the picture is " + std::to_string(width) + " \u00d7 " + std::to_string(height) + " pixels; at most " +
         std::to_string(kMaxPictureSide) + " \u00d7 " + std::to_string(kMaxPictureSide) + " and " +
         std::to_string(kMaxPictureBytes >> 30) + " GiB";
}

}  // namespace quillon
