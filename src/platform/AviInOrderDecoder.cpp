#include "platform/AviInOrderDecoder.h"

#include <algorithm>
#include <cstring>

#include "base/Trace.h"
#include "platform/AviPictureRows.h"
#include "platform/FfmpegInput.h"
#include "platform/OpenDecoder.h"

namespace quillon {

bool AviInOrderDecoder::openDecoder() {
  Result<ffmpeg::FormatContextPtr> opened = ffmpeg::openInput(path_, "avi", stream_);
  if (!opened) {
    error_ = opened.reason();
    return false;
  }
  input_ = std::move(opened).value();
  if (stream_ >= static_cast<int>(input_->nb_streams)) {
    error_ = "stream " + std::to_string(stream_) + " is not demultiplexed";
    return false;
  }
  const AVCodecParameters* par = avStream()->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  if (!decoder) {
    // Said in a user's words: the person is shown it as the reason the clip fails.
    error_ = ffmpeg::noDecoderReason("video", *par);
    return false;
  }
  codec_.reset();
  // One thread, whatever the conversion's --jobs: libavcodec's frame threads make other
  // pictures of a damaged packet than one thread does, and the movie must not depend on the
  // job count. The parallel decoding is the keyframe groups' (see startGroups).
  Result<ffmpeg::CodecContextPtr> decoderOpened =
      ffmpeg::openDecoder(*decoder,
                          {.parameters = par,
                           .packetTimeBase = avStream()->time_base,
                           .configure =
                               [&](AVCodecContext& c) {
                                 if (par->codec_id == AV_CODEC_ID_MJPEG) c.get_buffer2 = clearedBuffer;
                                 if (watching_) {
                                   watch_.reset();
                                   watch_ = std::make_unique<ffmpeg::ComplaintWatch>(c);
                                 }
                               }},
                          {.noMemory = "out of memory", .refused = [this](const AVCodec&, int status) {
                             return "stream " + std::to_string(stream_) + ": " + ffmpeg::errorText(status);
                           }});
  codec_ = decoderOpened ? std::move(decoderOpened).value() : nullptr;
  if (!codec_) {
    error_ = decoderOpened.reason();
    return false;
  }
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
  intraOnly_ = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
  mayReorder_ = !descriptor || (descriptor->props & AV_CODEC_PROP_REORDER);
  resetPosition();
  return true;
}

void AviInOrderDecoder::resetPosition() {
  if (haveLookahead_) av_packet_unref(lookahead_.get());
  haveLookahead_ = false;
  demuxEnded_ = false;
  flushSent_ = false;
  havePending_ = false;
  currentIndex_ = -1;
  lastPacketIndex_ = -1;
  waiting_.clear();
  lastFetchedIndex_ = -1;
  skipped_.clear();
  seekedTo_ = 0;
}

bool AviInOrderDecoder::fetchLookahead() {
  while (!haveLookahead_ && !demuxEnded_) {
    int status = av_read_frame(input_.get(), lookahead_.get());
    if (status < 0) {
      demuxEnded_ = true;
      break;
    }
    if (lookahead_->stream_index != stream_) {
      av_packet_unref(lookahead_.get());
      continue;
    }
    const int64_t at = packetIndex(lookahead_.get());
    if (at != AV_NOPTS_VALUE) lastFetchedIndex_ = std::max(lastFetchedIndex_, at);
    // An empty chunk is a frame the file leaves out ("drop frame"); it shows the previous one.
    // The demuxer hands some of them out and skips others, which then show as a gap in the
    // chunk numbers.
    if (lookahead_->size <= 0) {
      av_packet_unref(lookahead_.get());
      continue;
    }
    haveLookahead_ = true;
  }
  return haveLookahead_;
}

/// Hands the decoder its next input: a packet, or the end-of-stream flush. An intra-only
/// stream drops the packets before the last one at or below target, since no frame after
/// them depends on them. False when there is no input left.
bool AviInOrderDecoder::feed(int64_t target) {
  if (!fetchLookahead()) {
    if (flushSent_) return false;
    flushSent_ = true;
    avcodec_send_packet(codec_.get(), nullptr);
    return true;
  }
  if (intraOnly_ && skipping_) {
    while (packetIndex(lookahead_.get()) < target) {
      av_packet_move_ref(spare_.get(), lookahead_.get());
      haveLookahead_ = false;
      if (!fetchLookahead() || packetIndex(lookahead_.get()) > target) {
        // The spare is the last packet at or below target: decode it, keep the lookahead.
        lastPacketIndex_ = packetIndex(spare_.get());
        sendPacket(spare_.get());
        av_packet_unref(spare_.get());
        return true;
      }
      carryPalette(spare_.get(), lookahead_.get());
      skipped_.insert(packetIndex(spare_.get()));
      av_packet_unref(spare_.get());
    }
  }
  lastPacketIndex_ = packetIndex(lookahead_.get());
  sendPacket(lookahead_.get());
  av_packet_unref(lookahead_.get());
  haveLookahead_ = false;
  return true;
}

/// A palette comes with the packet where it starts to apply; a dropped packet hands it on.
void AviInOrderDecoder::carryPalette(const AVPacket* from, AVPacket* to) {
  size_t size = 0;
  const uint8_t* palette = av_packet_get_side_data(from, AV_PKT_DATA_PALETTE, &size);
  if (!palette || av_packet_get_side_data(to, AV_PKT_DATA_PALETTE, nullptr)) return;
  uint8_t* copy = av_packet_new_side_data(to, AV_PKT_DATA_PALETTE, size);
  if (copy) std::memcpy(copy, palette, size);
}

void AviInOrderDecoder::sendPacket(AVPacket* packet) {
  const int64_t index = packetIndex(packet);
  packet->pts = index;
  int status = ffmpeg::shortOfAPicture(*codec_, *packet) ? AVERROR_INVALIDDATA
                                                         : avcodec_send_packet(codec_.get(), packet);
  if (status >= 0 && index != AV_NOPTS_VALUE) waiting_.insert(index);
  // A damaged frame is skipped; the one before it stays on show.
  if (status < 0 && status != AVERROR(EAGAIN)) {
    troubled_ = true;
    trace("AVI stream %d, frame %lld: %s\n", stream_, static_cast<long long>(packetIndex(packet)),
          ffmpeg::errorText(status).c_str());
  }
}

/// Decodes the next frame into `pending`; false at the end of the stream.
bool AviInOrderDecoder::decodeNext(int64_t target) {
  for (int failures = 0; failures < 1000;) {
    int status = avcodec_receive_frame(codec_.get(), pending_.get());
    if (status == 0) {
      if (!identify(*pending_)) {
        av_frame_unref(pending_.get());
        continue;
      }
      decodedAny_ = true;
      havePending_ = true;
      return true;
    }
    if (status == AVERROR_EOF) return false;
    if (status != AVERROR(EAGAIN)) {
      ++failures;
      troubled_ = true;
      trace("AVI stream %d: %s\n", stream_, ffmpeg::errorText(status).c_str());
    }
    if (!feed(target)) return false;
  }
  return false;
}

/// Names the chunk a decoded picture belongs to (pendingIndex) and crosses it off the waiting
/// list; false for a picture no waiting chunk accounts for.
bool AviInOrderDecoder::identify(const AVFrame& frame) {
  if (waiting_.empty()) return false;
  if (mayReorder_) {
    pendingIndex_ = *waiting_.begin();
    waiting_.erase(waiting_.begin());
    return true;
  }
  const int64_t own = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
  if (own == AV_NOPTS_VALUE || !waiting_.count(own)) return troubled_ = true, false;
  if (*waiting_.begin() != own) troubled_ = true;
  pendingIndex_ = own;
  // Earlier chunks still waiting gave no picture (damaged ones), nor will they now.
  waiting_.erase(waiting_.begin(), waiting_.upper_bound(own));
  return true;
}

bool AviInOrderDecoder::seekTo(int64_t index) {
  ++seeks;
  int status = av_seek_frame(input_.get(), stream_, index, AVSEEK_FLAG_BACKWARD);
  if (status < 0) {
    // Without an index the demuxer cannot seek; start over from the first frame.
    input_.reset();
    codec_.reset();
    return openDecoder();
  }
  avcodec_flush_buffers(codec_.get());
  resetPosition();
  seekedTo_ = index;
  return true;
}

/// Whether the stream holds a chunk numbered index or later: the demuxer read one, or the
/// file's index lists one (an empty chunk the demuxer skipped).
bool AviInOrderDecoder::chunkExists(int64_t index, int64_t fetched) const {
  if (fetched >= index) return true;
  AVStream* st = avStream();
  const int entries = avformat_index_get_entries_count(st);
  const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(st, entries - 1) : nullptr;
  return last && last->timestamp >= index;
}

int64_t AviInOrderDecoder::keyframeAtOrBefore(int64_t index) const {
  AVStream* st = avStream();
  int entry = av_index_search_timestamp(st, index, AVSEEK_FLAG_BACKWARD);
  if (entry < 0) return -1;
  const AVIndexEntry* e = avformat_index_get_entry(st, entry);
  return e ? e->timestamp : -1;
}

/// Counting frames from a keyframe in the middle is only right when frames come out in the
/// order they are stored. With B-frames the keyframe's chunk holds a later picture, and the
/// pictures before it in an open group may never come out: such a stream is only ever
/// decoded from its first frame on.
bool AviInOrderDecoder::canStartAtAnyKeyframe() const {
  return !mayReorder_ || (decodedAny_ && codec_->has_b_frames == 0);
}

/// Seeks when decoding on from here cannot reach index (it lies behind what was decoded) or
/// would cost more than starting again at its keyframe.
bool AviInOrderDecoder::position(int64_t index) {
  if (currentIndex_ > index || (currentIndex_ < 0 && lastPacketIndex_ > index))
    return seekTo(canStartAtAnyKeyframe() ? index : 0);
  int64_t next = std::max({currentIndex_, havePending_ ? pendingIndex_ : -1, lastPacketIndex_}) + 1;
  if (skipping_ && index > next + kFarAhead && canStartAtAnyKeyframe() && keyframeAtOrBefore(index) > next)
    return seekTo(index);
  return true;
}

bool AviInOrderDecoder::startAtKeyframe(int64_t start) {
  if (!lookahead_ || !spare_ || !current_ || !pending_) return false;
  if (!codec_ && !openDecoder()) return false;
  if (av_seek_frame(input_.get(), stream_, start, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(codec_.get());
  resetPosition();
  lastPacketIndex_ = start - 1;  // so that decoding start goes straight on from here
  // A group's keyframe that gives no picture fails the group, which is then decoded in order:
  // the picture after it is not the one decoding in order shows there.
  readsOnToFirst_ = false;
  troubled_ = false;
  if (watch_) watch_->forget();
  return true;
}

/// Decodes on until the picture on show is the one at index, or the last one before it.
void AviInOrderDecoder::decodeUpTo(int64_t index) {
  if (currentIndex_ >= 0 && currentIndex_ >= index) return;
  while (havePending_ || decodeNext(index)) {
    if (pendingIndex_ > index) break;
    std::swap(current_, pending_);
    currentIndex_ = pendingIndex_;
    havePending_ = false;
    if (currentIndex_ == index) break;
  }
}

/// Whether decoding chunks from..index again stays within what the requests so far allow; counts
/// them when it does. Without an index each seek starts over from the first chunk.
bool AviInOrderDecoder::affordsAgain(int64_t from, int64_t index) {
  constexpr int64_t kSlack = 1024, kPasses = 4;
  const int64_t cost = avformat_index_get_entries_count(avStream()) > 0 ? index - from + 1 : index + 1;
  if (againSpent_ + cost > kSlack + kPasses * (furthestAsked_ + 1)) return false;
  againSpent_ += cost;
  return true;
}

/// Seeks to chunk `from` and decodes every chunk from there on up to index, passing none over.
/// From the first chunk the file is opened again instead: the demuxer hands a stream's palette
/// out with its first packet only once, and a seek would decode the pictures without it.
bool AviInOrderDecoder::decodeAgainInOrder(int64_t from, int64_t index) {
  if (from == 0) {
    ++seeks;
    input_.reset();
    codec_.reset();
    if (!openDecoder()) return false;
  } else if (!seekTo(from)) {
    return false;
  }
  skipping_ = false;
  decodeUpTo(index);
  skipping_ = true;
  return true;
}

Status AviInOrderDecoder::open() {
  if (!openDecoder()) return fail(error_);
  return {};
}

Result<const AVFrame*> AviInOrderDecoder::decode(int64_t index) {
  if (const AVFrame* frame = decodeFrame(index)) return frame;
  return fail(error_);
}

const AVFrame* AviInOrderDecoder::decodeFrame(int64_t index) {
  if (index < 0) {
    error_ = "stream " + std::to_string(stream_) + ": frame " + std::to_string(index) + " does not exist";
    return nullptr;
  }
  if (!codec_ && !openDecoder()) return nullptr;
  // Before the stream's first picture there is nothing else to show: a player shows that one.
  if (index < firstPicture_) index = firstPicture_;
  furthestAsked_ = std::max(furthestAsked_, index);
  if (!position(index)) return nullptr;
  decodeUpTo(index);
  // The chunk asked for, and those after the picture on show, gave none: the last of the chunks
  // passed over that gives one is what decoding every chunk in order shows. They are decoded
  // again in order from the picture on show, which stays on show should none of them give one.
  const auto passedOver = skipped_.upper_bound(currentIndex_);
  if (passedOver != skipped_.end() && *passedOver <= index && currentIndex_ < index) {
    const int64_t from = currentIndex_ >= 0 ? currentIndex_ : *passedOver;
    if (affordsAgain(from, index) && !decodeAgainInOrder(from, index)) return nullptr;
  }
  // Nothing from the chunk a seek went to up to the one asked for gave a picture: decoding in
  // order would show one from before it. Each step back goes twice as far, so that a long run of
  // such chunks costs about twice its length.
  for (int64_t span = 1; currentIndex_ < 0 && seekedTo_ > blankThrough_ + 1; span *= 2) {
    const int64_t from = std::max(blankThrough_ + 1, seekedTo_ - span);
    if (!affordsAgain(from, index)) break;
    if (!decodeAgainInOrder(from, index)) return nullptr;
  }
  const bool passedNone = skipped_.empty() || *skipped_.begin() > index;
  if (currentIndex_ < 0 && seekedTo_ <= blankThrough_ + 1 && passedNone)
    blankThrough_ = std::max(blankThrough_, index);
  skipped_.erase(skipped_.begin(), skipped_.upper_bound(currentIndex_));
  // No chunk from the first up to index gives a picture (some writers begin with empty chunks,
  // or with one of headers only): the earliest picture the stream has, read on to, stands in.
  if (currentIndex_ < 0 && readsOnToFirst_ && blankThrough_ >= index && (havePending_ || decodeNext(index))) {
    std::swap(current_, pending_);
    currentIndex_ = firstPicture_ = pendingIndex_;
    havePending_ = false;
    return current_.get();
  }
  // Past the last chunk the file really holds there is nothing to repeat: its header lied.
  // Chunks that are there but give no picture of their own (a codec's placeholder frames, or
  // more index entries than pictures) show the last picture, as a player does.
  bool beyondEnd = !havePending_ && demuxEnded_ && currentIndex_ < index && flushSent_ && !chunkExists(index);
  if (currentIndex_ < 0 || currentIndex_ > index || beyondEnd) {
    error_ = "stream " + std::to_string(stream_) + ": frame " + std::to_string(index) + " cannot be decoded";
    return nullptr;
  }
  return current_.get();
}

}  // namespace quillon
