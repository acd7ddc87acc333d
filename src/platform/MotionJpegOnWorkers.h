#pragma once

// The AVI reader's Motion JPEG pictures; never included above src/platform/.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/AviInOrderDecoder.h"
#include "platform/AviPictureRows.h"
#include "platform/FfmpegHandles.h"

namespace quillon {

struct CodecParametersFreer {
  void operator()(AVCodecParameters* par) const { avcodec_parameters_free(&par); }
};

/// What a worker needs to decode a Motion JPEG packet apart from the reader: the stream's
/// parameters.
struct WorkerJpegSetup {
  /// Tells the streams apart in each thread's cached decoder: addresses can be reused.
  uint64_t id = nextId();
  std::unique_ptr<AVCodecParameters, CodecParametersFreer> par;
  static uint64_t nextId() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
  }
  int width = 0, height = 0;
};

/// Decodes one packet on the calling thread's decoder for the stream, false when it gives no
/// picture.
[[nodiscard]] bool decodeOnWorker(const WorkerJpegSetup& setup, const AVPacket& packet, AVFrame& frame);

/// Motion JPEG pictures that carry every table they use are handed out undecoded, each to be
/// decoded on the worker that converts it, so that decoding spreads over the converting
/// threads; they are found by a demuxer of their own. The first picture that needs tables from
/// an earlier one ends this for good: from then on the reader's decoder decodes every picture
/// in order.
class MotionJpegOnWorkers {
 public:
  /// `reader` is the reader's own decoder: it keeps the error and the seek count, and knows the
  /// file's index.
  explicit MotionJpegOnWorkers(AviInOrderDecoder& reader) : reader_(reader) {}
  MotionJpegOnWorkers(const MotionJpegOnWorkers&) = delete;
  MotionJpegOnWorkers& operator=(const MotionJpegOnWorkers&) = delete;

  [[nodiscard]] bool allocated() const { return next_ && chosen_; }

  enum class Handout { Picture, Failed, NeedsEarlierTables };
  /// Frame index as a packet for a worker to decode (Picture, into `picture`), or why not: the
  /// reader's error says what failed; NeedsEarlierTables when this picture, and every one after
  /// it, must be decoded in order, from lastHandedOut() on.
  [[nodiscard]] Handout handOut(int64_t index, std::unique_ptr<AviPicture::Impl>& picture);
  /// The frame last handed out, whose tables the next pictures go on with; -1 for none.
  [[nodiscard]] int64_t lastHandedOut() const { return lastHandedOut_; }

 private:
  bool open();
  bool fetchNext();
  /// The packet the reader's decoder would decode for frame index, as its decode() chooses it:
  /// the last one at or below it. Null, with the error, when there is none.
  const AVPacket* choosePacket(int64_t index);

  AviInOrderDecoder& reader_;
  std::shared_ptr<const WorkerJpegSetup> setup_;
  ffmpeg::FormatContextPtr input_;
  ffmpeg::PacketPtr next_ = ffmpeg::makePacket();
  bool haveNext_ = false;
  bool ended_ = false;
  ffmpeg::PacketPtr chosen_ = ffmpeg::makePacket();
  int64_t chosenIndex_ = -1;  ///< chunk of chosen_; -1 after (re)positioning
  int64_t lastFetched_ = -1;
  int64_t lastHandedOut_ = -1;
  bool sawHuffman_ = false;
};

}  // namespace quillon
