#pragma once

// The AVI reader's Motion JPEG pictures; never included above src/platform/.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Result.h"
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
  /// Tells the streams apart in each thread's WorkerJpegDecoder: addresses can be reused.
  uint64_t id = nextId();
  std::unique_ptr<AVCodecParameters, CodecParametersFreer> par;
  static uint64_t nextId() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
  }
  int width = 0, height = 0;
};

/// Answers for a picture a worker could not decode what the reader's getFrame would have: the
/// getFrame of a damaged picture depends on every frame its decoder was asked for before (the
/// picture on show, a seek, the tables left behind), so a decoder of its own is asked for every
/// frame the reader handed out, in the same order, up to the one that failed. Shared by the
/// reader and its pictures on the workers, so it outlives either.
class JpegHandBack {
 public:
  JpegHandBack(std::string path, int stream, int width, int height)
      : path_(std::move(path)), stream_(stream), width_(width), height_(height) {}

  /// The reader asks for frame `index`: it is the next of the frames asked for.
  void asked(int64_t index);
  /// The picture getFrame would give for the `request`-th frame asked for (counting from 0), a
  /// new reference, or why getFrame would have failed.
  [[nodiscard]] Result<ffmpeg::FramePtr> decode(size_t request);

 private:
  std::mutex mutex_;
  const std::string path_;
  const int stream_, width_, height_;
  std::vector<int64_t> asked_;
  std::unique_ptr<AviInOrderDecoder> decoder_;
  size_t replayed_ = 0;  ///< frames of asked_ decoder_ has been asked for
};

/// A converting thread's Motion JPEG decoder, kept from picture to picture while they come from
/// the same stream: opening a decoder for each picture would cost half as much again as
/// decoding it.
class WorkerJpegDecoder {
 public:
  /// Decodes one packet of the stream `setup` describes, false when it gives no picture.
  [[nodiscard]] bool decode(const WorkerJpegSetup& setup, const AVPacket& packet, AVFrame& frame);

 private:
  uint64_t stream_ = 0;  ///< WorkerJpegSetup::id codec_ was opened for
  ffmpeg::CodecContextPtr codec_;
};

/// Motion JPEG pictures that carry every table they use are handed out undecoded, each to be
/// decoded on the worker that converts it, so that decoding spreads over the converting
/// threads; they are found by a demuxer of their own. The first picture that needs tables from
/// an earlier one ends this for good: from then on the reader's decoder decodes every picture
/// in order.
class MotionJpegOnWorkers {
 public:
  /// `reader` is the reader's own decoder: it keeps the seek count, and knows the file's index.
  explicit MotionJpegOnWorkers(AviInOrderDecoder& reader)
      : reader_(reader),
        handBack_(std::make_shared<JpegHandBack>(reader.path(), reader.stream(), reader.width(),
                                                 reader.height())) {}
  MotionJpegOnWorkers(const MotionJpegOnWorkers&) = delete;
  MotionJpegOnWorkers& operator=(const MotionJpegOnWorkers&) = delete;

  [[nodiscard]] bool allocated() const { return next_ && chosen_ && handBack_; }

  enum class Handout { Picture, NeedsEarlierTables };
  /// Frame index as a packet for a worker to decode (Picture, into `picture`), or why not: the
  /// failure says what failed; NeedsEarlierTables when this picture, and every one after it,
  /// must be decoded in order, after the frames of asked() before it.
  [[nodiscard]] Result<Handout> handOut(int64_t index, std::unique_ptr<AviPicture::Impl>& picture);
  /// Every frame asked for of handOut, failed or not, in order: the frames the reader's
  /// decoder must be asked for again to stand where getFrame's would.
  [[nodiscard]] const std::vector<int64_t>& asked() const { return asked_; }

 private:
  Status open();
  bool fetchNext();
  [[nodiscard]] bool streamMentionsHuffman();
  /// The packet the reader's decoder would decode for frame index, as its decode() chooses it:
  /// the last one at or below it, or why there is none.
  Result<const AVPacket*> choosePacket(int64_t index);

  AviInOrderDecoder& reader_;
  std::shared_ptr<const WorkerJpegSetup> setup_;
  ffmpeg::FormatContextPtr input_;
  ffmpeg::PacketPtr next_ = ffmpeg::makePacket();
  bool haveNext_ = false;
  bool ended_ = false;
  ffmpeg::PacketPtr chosen_ = ffmpeg::makePacket();
  int64_t chosenIndex_ = -1;  ///< chunk of chosen_; -1 after (re)positioning
  int64_t lastFetched_ = -1;
  /// Whether the demuxer reads from the stream's first chunk on: not after a seek past it.
  bool fromStart_ = true;
  /// The stream's first chunk that holds anything, once a request before it has read on to it;
  /// a request before it is one for it, as with the reader's decoder. -1 until known.
  int64_t firstPicture_ = -1;
  std::vector<int64_t> asked_;
  std::shared_ptr<JpegHandBack> handBack_;
  /// Whether some chunk of the stream holds a Huffman table marker: -1 until looked.
  int huffmanAnywhere_ = -1;
  bool numberingChecked_ = false;
};

}  // namespace quillon
