#pragma once

// Shared by the platform layer's picture decoders; never included above src/platform/.

#include <cstdint>
#include <string>
#include <utility>

#include "base/Result.h"
#include "platform/FfmpegHandles.h"

namespace quillon::ffmpeg {

/// Gives the decoder of pictures of this size its threads: from 1280 x 720 on, a fixed eight
/// frame and slice threads, since such pictures cost more to decode than to compress on the
/// other cores; below, one. Fixed rather than taken from --jobs or the machine because
/// libavcodec's threads make other pictures of a damaged packet than one thread does, and a movie
/// must be the same at every job count and on every machine.
void setDecoderThreads(AVCodecContext& codec, int width, int height);
/// The threads setDecoderThreads gives a decoder of such pictures.
[[nodiscard]] int decoderThreadsFor(int width, int height);

/// Whether the decoder, as its threads are set, may leave part of a damaged picture as its
/// buffer last held it: an HEVC frame thread that gives up on a picture does, and which earlier
/// picture the buffer held depends on how the threads ran, so the pictures that refer to it
/// differ from run to run.
[[nodiscard]] bool mayLeavePicturesUnwritten(const AVCodecContext& codec);
/// Has the decoder empty every buffer before it decodes into it, which makes such pictures the
/// same every run. Before avcodec_open2. It costs decoding in order about a tenth of its speed,
/// the emptying lying on the way from one frame thread to the next.
void emptyEveryBuffer(AVCodecContext& codec);

/// A decoded picture's presentation time in stream ticks: the decoder's best guess where it has
/// one, else the stamp it came with (AV_NOPTS_VALUE when neither is known).
[[nodiscard]] int64_t presentationTime(const AVFrame& frame);

/// How a pump reads its stream, names its failures in its owner's words, and times the pictures
/// a stream leaves unstamped.
struct DecodePumpSettings {
  int streamIndex = -1;
  int64_t firstStamp = 0;  ///< the time an unstamped first picture is given
  int64_t stampStep = 1;   ///< how far each unstamped picture after it moves on
  /// Every picture is timed as an unstamped one, by its place in presentation order: for a stream
  /// that stores no times, where the decoder's guesses (the next packet's invented decoding
  /// time, say) would put a picture a step late.
  bool countPictures = false;
  /// Start of the error when the decoder fails; FFmpeg's reason follows.
  const char* decodeFailed = "";
  /// Start of the error kept when a packet is refused: the packet is skipped and decoding goes on.
  const char* packetRefused = "";
};

/// Feeds one stream's packets to its decoder and takes the pictures out, draining the decoder at
/// the end of the input so that the pictures it still holds come out too. It runs one picture
/// ahead of the requests: beside the picture on screen at the last requested time it holds the
/// first one presented after it.
class DecodePump {
 public:
  /// Takes the settings and starts from the input's beginning. Fails when there is no memory for
  /// the packet or the pictures.
  [[nodiscard]] Status start(const DecodePumpSettings& settings);

  /// After a seek and avcodec_flush_buffers: the input is read on from where the seek left it,
  /// and no picture is on screen.
  void restart();

  /// The picture on screen at a requested time, `presentedBy(frame)` telling whether a picture
  /// has started by then: pictures are decoded on while the next one has. Before the first
  /// picture (or after a seek that landed late) the first one stands in. Fails when no picture
  /// came out, with the decoder's reason where it gave one (empty when the stream just ended).
  template <class PresentedBy>
  Result<const AVFrame*> shownAt(AVFormatContext& format, AVCodecContext& codec, PresentedBy presentedBy);

  /// How many pictures have come on screen since the pump was made; it tells a caller whether
  /// the picture it last converted is still the one shown.
  [[nodiscard]] uint64_t shownCount() const { return shownCount_; }

 private:
  /// Decodes the next picture in presentation order into `frame`: true, or false at the end of
  /// the stream; fails when the decoder fails. A refused packet is skipped, its reason kept in
  /// refusal_ while decoding goes on.
  Result<bool> decodeNext(AVFormatContext& format, AVCodecContext& codec, AVFrame& frame);

  DecodePumpSettings settings_;
  PacketPtr packet_;
  FramePtr shown_;
  FramePtr next_;
  bool haveShown_ = false;
  bool haveNext_ = false;
  bool inputDrained_ = false;
  bool decoderDrained_ = false;
  int64_t lastPresented_ = AV_NOPTS_VALUE;
  uint64_t shownCount_ = 0;
  /// Why the latest packet of this request was refused: the reason a request that ends with no
  /// picture gives.
  std::string refusal_;
};

template <class PresentedBy>
Result<const AVFrame*> DecodePump::shownAt(AVFormatContext& format, AVCodecContext& codec,
                                           PresentedBy presentedBy) {
  refusal_.clear();
  std::string why;
  for (;;) {
    if (!haveNext_) {
      av_frame_unref(next_.get());
      Result<bool> decoded = decodeNext(format, codec, *next_);
      haveNext_ = decoded && *decoded;
      if (!decoded) why = decoded.reason();
      if (!haveNext_) break;
    }
    if (haveShown_ && !presentedBy(*next_)) break;
    std::swap(shown_, next_);
    haveShown_ = true;
    haveNext_ = false;
    ++shownCount_;
    if (!presentedBy(*shown_)) break;
  }
  if (haveShown_) return static_cast<const AVFrame*>(shown_.get());
  // A decoder that failed after a refused packet gives its own reason, as it came last.
  return fail(why.empty() ? refusal_ : why);
}

}  // namespace quillon::ffmpeg
