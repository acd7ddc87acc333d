#pragma once

// Shared by the platform layer's sound decoders; never included above src/platform/.

#include "platform/FfmpegHandles.h"

namespace quillon::ffmpeg {

/// A libswresample context turning decoded sound into interleaved PCM of one channel count,
/// sample format and rate. It is made for the layout, format and rate of the frames fed to it,
/// which a decoder may change in mid-stream: then it is made again.
class SoundMixer {
 public:
  enum class Made { Ready, NoMemory, Refused };

  SoundMixer() = default;
  ~SoundMixer();
  SoundMixer(const SoundMixer&) = delete;
  SoundMixer& operator=(const SoundMixer&) = delete;

  /// True when the context is made for frames like `frame`.
  [[nodiscard]] bool serves(const AVFrame& frame) const;
  /// Makes the context for frames like `frame`, giving `channels` in their default layout. A
  /// frame that does not name its layout is read in the default one for its channel count.
  /// Refused when libswresample has no such conversion; no context is left then.
  [[nodiscard]] Made makeFor(const AVFrame& frame, int channels, AVSampleFormat format, int rate);

  [[nodiscard]] SwrContext* get() const { return context_.get(); }
  explicit operator bool() const { return context_ != nullptr; }

 private:
  SwrContextPtr context_;
  AVChannelLayout inLayout_{};
  int inRate_ = 0;
  int inFormat_ = -1;
};

}  // namespace quillon::ffmpeg
