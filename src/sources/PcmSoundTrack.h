#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/MediaSound.h"
#include "sources/WaveFormat.h"

namespace quillon {

/// A clip's sound decoded whole by the platform layer, handed out through a source's audio slots
/// as 16-bit PCM. Sources whose containers the platform demuxes share it: it is decoded at the
/// first request and kept until the source goes.
class PcmSoundTrack {
 public:
  enum class State { NotLoaded, Loaded, NoSound, Failed };

  /// Decodes the first sound stream of the file (demuxer: the container's name, null to probe)
  /// unless that was tried already. The state says how it went; why() names a failure.
  void load(const std::string& path, const char* demuxer);
  /// The same for a clip in memory; the bytes are only read during the call.
  void loadBytes(const uint8_t* bytes, size_t size);
  /// What the decoding asks before the samples grow; see media::SoundRoom.
  void setRoom(media::SoundRoom room) { room_ = std::move(room); }

  /// Makes the track start `offsetFrames` sample frames late (earlier ones are cut when it is
  /// negative) and last exactly `frames`, padded with silence: the sound then keeps step with
  /// pictures of that length from the same start.
  void fit(int64_t offsetFrames, int64_t frames);

  /// What the file (or the clip in memory) states of the sound load() would decode; zeros once
  /// that was tried, since the decoded track then holds its memory already.
  [[nodiscard]] media::StatedSound stated(const std::string& path, const char* demuxer) const;
  [[nodiscard]] media::StatedSound statedBytes(const uint8_t* bytes, size_t size) const;

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] const std::string& why() const { return why_; }
  [[nodiscard]] int rate() const { return rate_; }
  [[nodiscard]] int channels() const { return channels_; }
  /// Start of the first sample on the container's clock, in seconds.
  [[nodiscard]] double startSeconds() const { return startSeconds_; }
  /// Start of the container's first video stream on the same clock (startSeconds() without one).
  [[nodiscard]] double videoStartSeconds() const { return videoStartSeconds_; }
  /// fit() to pictures that start at originSeconds on the container's clock and last `seconds`.
  void fitFrom(double originSeconds, double seconds);
  [[nodiscard]] int64_t frameCount() const;

  /// The audio slots for a loaded track: 0, or kNoAudio / kNotAvailable by the state.
  [[nodiscard]] int getAudioFormat(int& sampleCount, int& channels, int& bitsPerSample,
                                   int& samplesPerSecond) const;
  [[nodiscard]] int getWaveFormat(WaveFormat& format, int& byteSize) const;
  [[nodiscard]] int readAudio(int firstSample, int sampleCount, uint8_t* buffer, int bufferSize,
                              int& bytesRead, int& samplesRead) const;

 private:
  /// Keeps what a decode left, whatever its outcome.
  void take(media::DecodedSound& sound);
  /// Takes what decoding gave: the sound, the want of one, or why it failed.
  void adopt(Result<std::optional<media::DecodedSound>> decoded);

  [[nodiscard]] int status() const;
  [[nodiscard]] int64_t decodedFrames() const;

  media::SoundRoom room_;
  State state_ = State::NotLoaded;
  std::string why_;
  int rate_ = 0;
  int channels_ = 0;
  double startSeconds_ = 0;
  double videoStartSeconds_ = 0;
  /// The decoded samples that the fitted track keeps; silence around them is implied.
  std::vector<int16_t> samples_;
  /// Silent sample frames before samples_ once fitted.
  int64_t leadFrames_ = 0;
  /// The fitted length in sample frames; negative until fit() runs.
  int64_t fittedFrames_ = -1;
};

}  // namespace quillon
