#pragma once

// The AVI reader's own decoding; never included above src/platform/.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "base/Result.h"
#include "platform/FfmpegHandles.h"
#include "platform/FfmpegInput.h"

namespace quillon {

/// How far past the decoding position a request must lie before a seek to its keyframe can pay
/// for itself; closer requests are decoded (or, for intra-only codecs, skipped) straight on.
inline constexpr int64_t kFarAhead = 48;

/// Decodes one video stream of an AVI file in the order its frames are asked for, on one
/// thread: frames asked for in increasing order are decoded straight on, and only a request
/// backwards, or far beyond the next keyframe, seeks. Each picture is known by the chunk it came
/// from. The reader decodes with one of these, and so does each thread of its keyframe groups.
class AviInOrderDecoder {
 public:
  AviInOrderDecoder(std::string path, int stream, int width, int height)
      : path_(std::move(path)), stream_(stream), width_(width), height_(height) {}
  AviInOrderDecoder(const AviInOrderDecoder&) = delete;
  AviInOrderDecoder& operator=(const AviInOrderDecoder&) = delete;

  /// How many times the demuxers were repositioned, the Motion JPEG pictures' own included.
  int seeks = 0;

  /// Whether every packet and frame it holds could be allocated.
  [[nodiscard]] bool allocated() const { return lookahead_ && spare_ && current_ && pending_; }
  /// Opens the file and the decoder, at the first frame.
  [[nodiscard]] Status open();
  [[nodiscard]] bool opened() const { return codec_ != nullptr; }

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] int stream() const { return stream_; }
  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  [[nodiscard]] AVStream* avStream() const { return input_->streams[stream_]; }
  /// Whether a picture has come out of the decoder since it was opened.
  [[nodiscard]] bool decodedAny() const { return decodedAny_; }
  /// Whether the decoder hands pictures out later than their packets (B-frames).
  [[nodiscard]] bool delaysPictures() const { return codec_->has_b_frames != 0; }
  /// The frame of the picture on show, -1 when nothing was decoded since the last positioning.
  [[nodiscard]] int64_t currentIndex() const { return currentIndex_; }

  /// Decodes on to the frame at index; the picture stays the decoder's until its next call.
  [[nodiscard]] Result<const AVFrame*> decode(int64_t index);

  /// Places the decoder at the keyframe `start`, where it starts afresh: a keyframe group's own
  /// decoding.
  [[nodiscard]] bool startAtKeyframe(int64_t start);

  /// Watches for trouble from here on: a keyframe group's decoder, which has decoded nothing
  /// before its keyframe, makes other pictures of a damaged packet than decoding in order does.
  void watchForTrouble() { watching_ = true; }
  /// Whether, since the last startAtKeyframe, a packet failed, a picture came out that no
  /// waiting chunk accounts for or that passed over one, or the decoder complained.
  [[nodiscard]] bool troubled() const { return troubled_ || (watch_ && watch_->complained()); }

  /// The last keyframe at or before index by the file's index, -1 when there is none.
  [[nodiscard]] int64_t keyframeAtOrBefore(int64_t index) const;
  /// Whether the stream holds a chunk numbered index or later: a demuxer read one (`fetched` is
  /// the last it read), or the file's index lists one (an empty chunk the demuxer skipped).
  [[nodiscard]] bool chunkExists(int64_t index, int64_t fetched) const;

  static int64_t packetIndex(const AVPacket* p) { return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts; }

 private:
  bool openDecoder();
  const AVFrame* decodeFrame(int64_t index);
  void resetPosition();
  bool fetchLookahead();
  bool feed(int64_t target);
  static void carryPalette(const AVPacket* from, AVPacket* to);
  void sendPacket(AVPacket* packet);
  bool decodeNext(int64_t target);
  bool identify(const AVFrame& frame);
  bool seekTo(int64_t index);
  bool chunkExists(int64_t index) const { return chunkExists(index, lastFetchedIndex_); }
  bool canStartAtAnyKeyframe() const;
  bool position(int64_t index);
  void decodeUpTo(int64_t index);
  bool decodeAgainInOrder(int64_t from, int64_t index);
  bool affordsAgain(int64_t from, int64_t index);

  const std::string path_;
  const int stream_;
  /// Why a request failed, kept until another one says otherwise: a step that fails without
  /// words of its own is answered with the reason before it.
  std::string error_;
  const int width_, height_;

  bool watching_ = false;
  bool troubled_ = false;
  std::unique_ptr<ffmpeg::ComplaintWatch> watch_;  ///< outlives the codec, whose log it watches
  ffmpeg::FormatContextPtr input_;
  ffmpeg::CodecContextPtr codec_;
  bool intraOnly_ = false;
  bool mayReorder_ = false;
  bool decodedAny_ = false;

  ffmpeg::PacketPtr lookahead_ = ffmpeg::makePacket();
  bool haveLookahead_ = false;
  ffmpeg::PacketPtr spare_ = ffmpeg::makePacket();
  bool demuxEnded_ = false;
  bool flushSent_ = false;
  int64_t lastPacketIndex_ = -1;  ///< index of the last packet handed to the decoder

  ffmpeg::FramePtr current_ = ffmpeg::makeFrame();
  int64_t currentIndex_ = -1;  ///< -1: nothing decoded since the last (re)positioning
  ffmpeg::FramePtr pending_ = ffmpeg::makeFrame();
  bool havePending_ = false;
  int64_t pendingIndex_ = -1;
  /// Chunk numbers of the packets handed to the decoder whose pictures have not come out yet.
  /// A picture is known by the chunk it came from, never by counting what came out: a threaded
  /// decoder hands pictures back several packets late, and empty chunks are demuxed meanwhile.
  /// Each packet carries its chunk number as its time stamp, which the decoder passes on to its
  /// picture; a codec that reorders hands pictures out in display order, so there the picture
  /// takes the earliest chunk still waiting instead, which is the display slot AVI gives it.
  std::set<int64_t> waiting_;
  int64_t lastFetchedIndex_ = -1;  ///< chunk number of the last chunk demuxed since positioning
  /// Chunks an intra-only stream passed over on the way to a later one, above the picture on show:
  /// should the later one hold no picture, the last of them that does is the one on show.
  std::set<int64_t> skipped_;
  bool skipping_ = true;  ///< whether an intra-only stream may pass chunks over
  int64_t seekedTo_ = 0;  ///< the chunk the last seek asked for; 0 when decoding from the start
  /// No chunk up to this one gives a picture, decoded in order from the first: how far back a
  /// request need never look again. -1 until known.
  int64_t blankThrough_ = -1;
  int64_t furthestAsked_ = -1;
  /// The chunk of the stream's earliest picture, once a request before it has read on to it; a
  /// request before it is one for it. -1 until known.
  int64_t firstPicture_ = -1;
  bool readsOnToFirst_ = true;  ///< false for a keyframe group's decoder
  /// Chunks decoded again in order so far, held within a few times the frames asked for, so that
  /// a file of nothing but chunks without pictures (or one without an index, where every seek
  /// starts over) costs no more than a few passes over it.
  int64_t againSpent_ = 0;
};

}  // namespace quillon
