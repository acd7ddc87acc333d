#pragma once

// Shared by the platform layer's picture decoders; never included above src/platform/.

#include <cstdint>
#include <string>

#include "platform/FfmpegHandles.h"

namespace quillon::ffmpeg {

/// A decoded picture's presentation time in stream ticks: the decoder's best guess where it has
/// one, else the stamp it came with (AV_NOPTS_VALUE when neither is known).
[[nodiscard]] int64_t presentationTime(const AVFrame& frame);

/// How a pump reads its stream, names its failures in its owner's words, and times the pictures
/// a stream leaves unstamped.
struct DecodePumpSettings {
  int streamIndex = -1;
  int64_t firstStamp = 0;  ///< the time an unstamped first picture is given
  int64_t stampStep = 1;   ///< how far each unstamped picture after it moves on
  /// Start of the error when the decoder fails; FFmpeg's reason follows.
  const char* decodeFailed = "";
  /// Start of the error kept when a packet is refused: the packet is skipped and decoding goes on.
  const char* packetRefused = "";
};

/// Feeds one stream's packets to its decoder and takes the pictures out, draining the decoder at
/// the end of the input so that the pictures it still holds come out too.
class DecodePump {
 public:
  /// Takes the settings and starts from the input's beginning. False when there is no memory for
  /// the packet.
  [[nodiscard]] bool start(const DecodePumpSettings& settings);

  /// After a seek and avcodec_flush_buffers: the input is read on from where the seek left it.
  void restart();

  /// Decodes the next picture in presentation order into `frame`. False at the end of the
  /// stream, or when the decoder fails, which `error` then names. A refused packet is skipped: its
  /// reason is left in `error` while decoding goes on.
  bool next(AVFormatContext& format, AVCodecContext& codec, AVFrame& frame, std::string& error);

 private:
  DecodePumpSettings settings_;
  PacketPtr packet_;
  bool inputDrained_ = false;
  bool decoderDrained_ = false;
  int64_t lastPresented_ = AV_NOPTS_VALUE;
};

}  // namespace quillon::ffmpeg
