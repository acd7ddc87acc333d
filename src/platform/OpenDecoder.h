#pragma once

// Shared by the platform layer's decoders; never included above src/platform/.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/Result.h"
#include "platform/FfmpegHandles.h"

namespace quillon::ffmpeg {

/// How many threads a decoder is given.
enum class DecoderThreads {
  One,
  /// setDecoderThreads for the pictures the parameters state.
  ByPictureSize,
  /// `frameThreads` frame threads (one means none).
  Frames,
};

/// What a decoder starts from: a stream's parameters or the header bytes of a stored format.
struct DecoderSetup {
  /// Copied into the decoder when given.
  const AVCodecParameters* parameters = nullptr;
  /// The codec's own header bytes, for a decoder that has no parameters to copy.
  std::span<const uint8_t> extradata{};
  /// The time base of the packets, kept when it has a denominator.
  AVRational packetTimeBase{0, 0};
  DecoderThreads threads = DecoderThreads::One;
  int frameThreads = 1;
  /// Called last before the decoder opens, for what only one caller sets (a sound format's
  /// fields, picture limits, error recognition).
  std::function<void(AVCodecContext&)> configure{};
};

/// Each caller names the decoder's failures in its own words, which its users have been shown.
struct DecoderWords {
  /// When the decoder, or its copy of the parameters, could not be allocated.
  const char* noMemory = "";
  /// When the decoder refuses to open, from its name and FFmpeg's status; none leaves the error empty.
  std::function<std::string(const AVCodec& decoder, int status)> refused{};
};

/// The decoder opened as set up; fails, in the caller's words, when it cannot be.
[[nodiscard]] Result<CodecContextPtr> openDecoder(const AVCodec& decoder, const DecoderSetup& setup,
                                                  const DecoderWords& words);

}  // namespace quillon::ffmpeg
