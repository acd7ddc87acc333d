#pragma once

#include <string>

namespace quillon::test {

/// Writes `frames` pictures of FFmpeg's moving test pattern at width × height, 25 a second, with
/// the ffmpeg command line; `encode` holds its output options ("-c:v mpeg4 -f avi"). Any size
/// from 1 × 1 up. False when ffmpeg fails.
[[nodiscard]] bool makeTestClip(const std::string& path, int width, int height, int frames,
                                const std::string& encode);

/// Writes a Matroska clip of one 16 × 16 grey picture a second with `seconds` of silent 44.1 kHz
/// stereo sound (FLAC, so that a long track stays a small file). False when ffmpeg fails.
/// `encode` holds other output options ("-c:v mjpeg -c:a pcm_u8 -ar 22050 -ac 1 -f avi").
[[nodiscard]] bool makeLongSoundClip(const std::string& path, int seconds,
                                     const std::string& encode = "-c:v mjpeg -c:a flac -f matroska");

}  // namespace quillon::test
