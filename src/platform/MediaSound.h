#pragma once

// The first sound stream of a clip in any container libavformat demuxes, decoded whole to PCM:
// the sound of QuickTime movies, MPEG system streams and the other containers. No FFmpeg type
// shows through this header.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Result.h"

namespace quillon::media {

/// Interleaved signed 16-bit PCM in host order at the stream's own rate, one or two channels
/// (more are mixed down to stereo by their speaker layout).
struct DecodedSound {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  /// Presentation time of the first sample, in seconds on the container's clock.
  double startSeconds = 0;
  /// Where the container's first video stream starts on the same clock; startSeconds when the
  /// container has none or does not say.
  double videoStartSeconds = 0;
};

/// The first sound stream as the file states it, read without decoding any of it: how long it
/// lasts (0 when the file does not say), its rate and its channels (at most two are kept).
struct StatedSound {
  double seconds = 0;
  int rate = 0;
  int channels = 0;
};

/// What the file (or the clip in memory) states of its first sound stream; zeros when it has none
/// or cannot be opened.
[[nodiscard]] StatedSound statedFirstSound(const std::string& path, const char* demuxer);
[[nodiscard]] StatedSound statedFirstSoundBytes(std::span<const uint8_t> bytes);

/// The most values a decoded track may hold (1 GiB of samples): well over an hour of 48 kHz
/// stereo. A longer track fails rather than exhausting memory.
inline constexpr size_t kMaxSoundValues = size_t{1} << 29;

/// Asked before the decoded samples grow to `values` values (all channels) at `rate` Hz: false
/// stops the decoding, which then fails. A file's stated length is only a claim; this is how
/// the caller keeps a track that proves longer within the memory it may hold.
using SoundRoom = std::function<bool(size_t values, int rate)>;

/// Decodes the first sound stream of the file; `demuxer` names the container (null: probe).
/// Nothing when the file has none; fails, saying why, when it cannot be decoded or `room`
/// refused it more samples. Damaged packets are skipped, as a player would.
[[nodiscard]] Result<std::optional<DecodedSound>> decodeFirstSound(const std::string& path,
                                                                   const char* demuxer,
                                                                   const SoundRoom& room = {});
/// The same for a clip held in memory.
[[nodiscard]] Result<std::optional<DecodedSound>> decodeFirstSoundBytes(std::span<const uint8_t> bytes,
                                                                        const SoundRoom& room = {});

}  // namespace quillon::media
