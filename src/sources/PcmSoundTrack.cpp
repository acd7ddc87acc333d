/*
 * Turns one decoded sound into a track of fixed length for the audio slots. load() or loadBytes()
 * passes the outcome of a single decode through adopt() into state_, and status() turns that state
 * into the code the slots answer with. fit() may then cut samples_, but it records the silence
 * around them only as numbers, leadFrames_ and fittedFrames_. Lengths and positions must therefore
 * go through frameCount() and leadFrames_, not samples_.size(). A sample frame is one value per
 * channel, and samples_ holds them interleaved.
 */
#include "sources/PcmSoundTrack.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>

#include "base/Trace.h"
#include "platform/MediaSound.h"
#include "sources/SourceStatus.h"

namespace quillon {
namespace {

using namespace source_status;

}  // namespace

// A failed decode counts as tried too: the state has left NotLoaded, so later calls return at once
// with the same outcome.
void PcmSoundTrack::load(const std::string& path, const char* demuxer) {
  if (state_ != State::NotLoaded) return;
  adopt(media::decodeFirstSound(path, demuxer, room_));
  if (state_ == State::Failed) trace("sound of %s: %s\n", path.c_str(), why_.c_str());
}

void PcmSoundTrack::loadBytes(const uint8_t* bytes, size_t size) {
  if (state_ != State::NotLoaded) return;
  adopt(media::decodeFirstSoundBytes(std::span<const uint8_t>(bytes, size), room_));
}

void PcmSoundTrack::adopt(Result<std::optional<media::DecodedSound>> decoded) {
  media::DecodedSound sound;
  if (!decoded) {
    state_ = State::Failed;
    why_ = decoded.reason();
  } else if (!*decoded) {
    state_ = State::NoSound;
  } else {
    state_ = State::Loaded;
    sound = std::move(**decoded);
  }
  // Runs for all three outcomes; without a sound, the default-constructed one overwrites the
  // fields. leadFrames_ and fittedFrames_ stay as they are, so fitting has to come after loading.
  take(sound);
}

media::StatedSound PcmSoundTrack::stated(const std::string& path, const char* demuxer) const {
  return state_ == State::NotLoaded ? media::statedFirstSound(path, demuxer) : media::StatedSound{};
}

media::StatedSound PcmSoundTrack::statedBytes(const uint8_t* bytes, size_t size) const {
  return state_ == State::NotLoaded ? media::statedFirstSoundBytes(std::span<const uint8_t>(bytes, size))
                                    : media::StatedSound{};
}

void PcmSoundTrack::take(media::DecodedSound& sound) {
  rate_ = sound.rate;
  channels_ = sound.channels;
  startSeconds_ = sound.startSeconds;
  videoStartSeconds_ = sound.videoStartSeconds;
  samples_ = std::move(sound.samples);
}

// An incomplete last frame is not counted: 7 values in 2 channels make 3 frames. Without channels
// the answer is 0, which avoids the division.
int64_t PcmSoundTrack::decodedFrames() const {
  return channels_ > 0 ? static_cast<int64_t>(samples_.size() / static_cast<size_t>(channels_)) : 0;
}

int64_t PcmSoundTrack::frameCount() const { return fittedFrames_ >= 0 ? fittedFrames_ : decodedFrames(); }

void PcmSoundTrack::fit(int64_t offsetFrames, int64_t frames) {
  if (state_ != State::Loaded) return;
  const auto ch = static_cast<size_t>(channels_);
  frames = std::clamp<int64_t>(frames, 0, static_cast<int64_t>(media::kMaxSoundValues / ch));
  // The silence is not stored: a few kilobytes of clip may claim hours of pictures, and the
  // padding would then cost gigabytes. Only the decoded samples that stay in the track are kept.
  // Stored frame s lands at s + shift; a track fitted before keeps its silence silent.
  const int64_t shift = leadFrames_ + offsetFrames;
  const int64_t have = decodedFrames();
  // From 100 decoded frames, shift -30 and length 50 keep frames 30 to 80; shift 20 and length 50
  // keep 0 to 30 behind 20 silent ones. The lower bound `from` keeps the range empty, not
  // reversed, when the shift exceeds the length.
  const int64_t from = std::clamp<int64_t>(-shift, 0, have);
  const int64_t to = std::clamp<int64_t>(frames - shift, from, have);
  // The tail goes first, since erasing the front would move the samples that `to` counts.
  samples_.erase(samples_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(to) * ch),
                 samples_.end());
  samples_.erase(samples_.begin(),
                 samples_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(from) * ch));
  samples_.shrink_to_fit();
  leadFrames_ = std::max<int64_t>(0, shift);
  fittedFrames_ = frames;
}

// The negated comparison also turns away a NaN length. Both times are held within 1e7 seconds
// before rounding, so an endless length still converts to an integer. A sound starting at 0.5 s
// against an origin of 0.2 s, at 44100 Hz, is shifted by 13230 frames.
void PcmSoundTrack::fitFrom(double originSeconds, double seconds) {
  if (state_ != State::Loaded || !(seconds >= 0) || !std::isfinite(originSeconds)) return;
  const double rate = rate_;
  fit(static_cast<int64_t>(std::llround(std::clamp(startSeconds_ - originSeconds, -1e7, 1e7) * rate)),
      static_cast<int64_t>(std::llround(std::min(seconds, 1e7) * rate)));
}

int PcmSoundTrack::status() const {
  switch (state_) {
    case State::Loaded:
      return kOk;
    case State::NoSound:
      return kNoAudio;
    // NotLoaded answers like Failed, so a source must load the track before it asks the slots.
    default:
      return kNotAvailable;
  }
}

int PcmSoundTrack::getAudioFormat(int& sampleCount, int& channels, int& bitsPerSample,
                                  int& samplesPerSecond) const {
  if (const int s = status(); s != kOk) return s;
  sampleCount = static_cast<int>(std::min<int64_t>(frameCount(), INT_MAX));
  channels = channels_;
  bitsPerSample = 16;
  samplesPerSecond = rate_;
  return kOk;
}

int PcmSoundTrack::getWaveFormat(WaveFormat& format, int& byteSize) const {
  if (const int s = status(); s != kOk) return s;
  format = WaveFormat{};
  format.formatTag = WaveFormat::kPcm;
  format.channels = static_cast<uint16_t>(channels_);
  format.samplesPerSec = static_cast<uint32_t>(rate_);
  format.bitsPerSample = 16;
  format.blockAlign = static_cast<uint16_t>(2 * channels_);
  // Needs blockAlign set first: 16-bit stereo at 44100 Hz gives 4 bytes per frame and 176400 per
  // second.
  format.avgBytesPerSec = format.blockAlign * static_cast<uint32_t>(rate_);
  byteSize = 18;
  return kOk;
}

int PcmSoundTrack::readAudio(int firstSample, int sampleCount, uint8_t* buffer, int bufferSize,
                             int& bytesRead, int& samplesRead) const {
  if (const int s = status(); s != kOk) return s;
  if (firstSample < 0 || sampleCount < 0 || bufferSize < 0 || (!buffer && bufferSize > 0))
    return kNotAvailable;
  const int64_t frameBytes = 2 * int64_t{channels_};
  // Only whole frames are delivered: 1002 bytes of buffer hold 250 stereo frames. A start past the
  // end makes the count negative, which becomes 0 and a successful empty read.
  const int64_t n = std::clamp<int64_t>(
      std::min<int64_t>({int64_t{sampleCount}, frameCount() - firstSample, bufferSize / frameBytes}), 0,
      INT_MAX);
  bytesRead = 0;
  samplesRead = 0;
  if (n == 0) return kOk;
  // Sample frame f of the track is decoded frame f - leadFrames_, silence outside them.
  const int64_t values = n * channels_;
  // Negative inside the leading silence: with 20 lead frames, a stereo read from frame 15 starts
  // at -10, so ten zero values precede samples_[0].
  const int64_t firstValue = (int64_t{firstSample} - leadFrames_) * channels_;
  const auto stored = static_cast<int64_t>(samples_.size());
  // The audio slots deliver PCM as RIFF stores it: little-endian.
  for (int64_t i = 0; i < values; ++i) {
    const int64_t at = firstValue + i;
    const auto v =
        at >= 0 && at < stored ? static_cast<uint16_t>(samples_[static_cast<size_t>(at)]) : uint16_t{0};
    buffer[2 * i] = static_cast<uint8_t>(v);
    buffer[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  bytesRead = static_cast<int>(n * frameBytes);
  samplesRead = static_cast<int>(n);
  return kOk;
}

}  // namespace quillon
