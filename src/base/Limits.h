#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon {

/// The largest picture side a movie can carry: every picture travels as a JPEG stream, whose
/// frame header cannot describe more (libjpeg's JPEG_MAX_DIMENSION).
inline constexpr int kMaxPictureSide = 65500;

/// The largest picture a player shows: Flash Player, from version 10 on, keeps no bitmap wider or
/// taller than 8191 pixels nor of more than 16,777,215 pixels (before it, 2880 a side), and
/// GPU-drawn players such as Ruffle hold a bitmap as one texture, commonly at most 8192 a side.
/// Non-square pixels are widened up to this and no further: a wider picture costs memory and
/// time for detail no player draws.
inline constexpr int kMaxShownSide = 8191;
inline constexpr int64_t kMaxShownPixels = 16'777'215;

/// The largest pixel buffer we allocate for one picture; larger claims in a file are refused
/// instead of exhausting memory.
inline constexpr size_t kMaxPictureBytes = size_t{1} << 30;

/// What one reader may hold in memory for one outside file (a picture with its decoding buffers,
/// a sound file's samples, a movie's index): a file whose claims need more is refused with that
/// reason instead of exhausting the machine.
inline constexpr size_t kMemoryBudget = size_t{1} << 30;

/// The most output frames the movies of one input may hold in all, split or not: a clip's
/// picture table takes 4 bytes a frame, and a clip of a few pictures must not make a run write
/// without end. 2^20 frames last 11 h 39 min at 25 frames per second, 36 h at 8.
inline constexpr int kMostOutputFrames = 1 << 20;

/// The reason given for a picture beyond those limits.
[[nodiscard]] inline std::string pictureSizeReason(int64_t width, int64_t height) {
  return "the picture is " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
         " pixels; at most " + std::to_string(kMaxPictureSide) + " \u00d7 " +
         std::to_string(kMaxPictureSide) + " and " + std::to_string(kMaxPictureBytes >> 30) + " GiB";
}

}  // namespace quillon
