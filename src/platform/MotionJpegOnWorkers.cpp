#include "platform/MotionJpegOnWorkers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/Trace.h"
#include "platform/FfmpegInput.h"
#include "platform/AviKeyframeGroups.h"
#include "platform/OpenDecoder.h"
#include "platform/MotionJpegTables.h"

namespace quillon {

/// The packet carries every table it uses, so the picture does not depend on what this decoder
/// decoded before; a decoder that failed is dropped all the same, lest anything of a damaged
/// picture linger.
bool WorkerJpegDecoder::decode(const WorkerJpegSetup& setup, const AVPacket& packet, AVFrame& frame) {
  if (!codec_ || stream_ != setup.id) {
    codec_.reset();
    const AVCodec* decoder = avcodec_find_decoder(setup.par->codec_id);
    if (!decoder) return false;
    Result<ffmpeg::CodecContextPtr> decoderOpened =
        ffmpeg::openDecoder(*decoder,
                            {.parameters = setup.par.get(),
                             .configure = [](AVCodecContext& c) { c.get_buffer2 = clearedBuffer; }},
                            {});
    if (!decoderOpened) return false;
    codec_ = std::move(decoderOpened).value();
    stream_ = setup.id;
  }
  if (avcodec_send_packet(codec_.get(), &packet) >= 0 && avcodec_receive_frame(codec_.get(), &frame) == 0)
    return true;
  codec_.reset();
  return false;
}

void JpegHandBack::asked(int64_t index) {
  std::lock_guard lock(mutex_);
  asked_.push_back(index);
}

Result<ffmpeg::FramePtr> JpegHandBack::decode(size_t request) {
  std::lock_guard lock(mutex_);
  if (request >= asked_.size()) return fail("frame never asked for");
  // A decoder past the frame cannot go back to where it stood: start again with a new one.
  if (replayed_ > request) decoder_.reset();
  if (!decoder_) {
    decoder_ = std::make_unique<AviInOrderDecoder>(path_, stream_, width_, height_);
    replayed_ = 0;
    if (!decoder_->allocated()) {
      decoder_.reset();
      return fail("out of memory");
    }
  }
  Result<const AVFrame*> frame = static_cast<const AVFrame*>(nullptr);
  while (replayed_ <= request) frame = decoder_->decode(asked_[replayed_++]);
  if (!frame) return std::move(frame).failure();
  ffmpeg::FramePtr copy(av_frame_clone(*frame));
  if (!copy) return fail("out of memory");
  return copy;
}

Status MotionJpegOnWorkers::open() {
  const int stream = reader_.stream();
  if (!setup_) {
    auto setup = std::make_shared<WorkerJpegSetup>();
    setup->par.reset(avcodec_parameters_alloc());
    if (!setup->par || avcodec_parameters_copy(setup->par.get(), reader_.avStream()->codecpar) < 0)
      return fail("out of memory");
    setup->width = reader_.width();
    setup->height = reader_.height();
    setup_ = std::move(setup);
  }
  Failure why;
  if (Result<ffmpeg::FormatContextPtr> opened = ffmpeg::openInput(reader_.path(), "avi", stream))
    input_ = std::move(opened).value();
  else
    why = std::move(opened).failure();
  if (!input_ || stream >= static_cast<int>(input_->nb_streams)) {
    if (why.reason.empty()) why = fail("stream " + std::to_string(stream) + " is not demultiplexed");
    input_.reset();
    return why;
  }
  av_packet_unref(next_.get());
  av_packet_unref(chosen_.get());
  haveNext_ = ended_ = false;
  chosenIndex_ = lastFetched_ = -1;
  fromStart_ = true;
  return {};
}

bool MotionJpegOnWorkers::fetchNext() {
  while (!haveNext_ && !ended_) {
    if (av_read_frame(input_.get(), next_.get()) < 0) {
      ended_ = true;
      break;
    }
    const int64_t at = AviInOrderDecoder::packetIndex(next_.get());
    if (next_->stream_index != reader_.stream() || at == AV_NOPTS_VALUE) {
      av_packet_unref(next_.get());
      continue;
    }
    lastFetched_ = std::max(lastFetched_, at);
    if (next_->size <= 0) {
      av_packet_unref(next_.get());
      continue;
    }
    haveNext_ = true;
  }
  return haveNext_;
}

Result<const AVPacket*> MotionJpegOnWorkers::choosePacket(int64_t index) {
  if (!input_)
    if (Status opened = open(); !opened) return std::move(opened).failure();
  if (index < firstPicture_) index = firstPicture_;
  const int stream = reader_.stream();
  const bool behind = chosenIndex_ > index || (chosenIndex_ < 0 && lastFetched_ > index);
  const int64_t next = haveNext_ ? AviInOrderDecoder::packetIndex(next_.get()) : lastFetched_ + 1;
  if (behind || (index > next + kFarAhead && reader_.keyframeAtOrBefore(index) > next)) {
    ++reader_.seeks;
    if (av_seek_frame(input_.get(), stream, index, AVSEEK_FLAG_BACKWARD) < 0) {
      input_.reset();
      if (Status opened = open(); !opened) return std::move(opened).failure();
    } else {
      if (haveNext_) av_packet_unref(next_.get());
      haveNext_ = ended_ = false;
      chosenIndex_ = lastFetched_ = -1;
      fromStart_ = index <= 0;
    }
  }
  while (fetchNext() && AviInOrderDecoder::packetIndex(next_.get()) <= index) {
    av_packet_unref(chosen_.get());
    av_packet_move_ref(chosen_.get(), next_.get());
    chosenIndex_ = AviInOrderDecoder::packetIndex(chosen_.get());
    haveNext_ = false;
  }
  // As the reader's decode(): before the first chunk that holds anything, that one; nothing to
  // show past the last chunk there is.
  if (chosenIndex_ < 0 && fromStart_ && fetchNext()) {
    av_packet_unref(chosen_.get());
    av_packet_move_ref(chosen_.get(), next_.get());
    chosenIndex_ = firstPicture_ = AviInOrderDecoder::packetIndex(chosen_.get());
    haveNext_ = false;
  }
  if (chosenIndex_ < 0 || (ended_ && chosenIndex_ < index && !reader_.chunkExists(index, lastFetched_))) {
    return fail("stream " + std::to_string(stream) + ": frame " + std::to_string(index) +
                " cannot be decoded");
  }
  return static_cast<const AVPacket*>(chosen_.get());
}

/// Any FF C4 in any chunk: outside the header segments' contents it can only be a table, and
/// a damaged chunk may define part of one before it fails.
bool MotionJpegOnWorkers::streamMentionsHuffman() {
  if (huffmanAnywhere_ >= 0) return huffmanAnywhere_ != 0;
  huffmanAnywhere_ = 1;  // unless every chunk is read and holds none
  Result<ffmpeg::FormatContextPtr> opened = ffmpeg::openInput(reader_.path(), "avi", reader_.stream());
  if (!opened) return true;
  ffmpeg::FormatContextPtr input = std::move(opened).value();
  ffmpeg::PacketPtr packet = ffmpeg::makePacket();
  if (!packet) return true;
  bool found = false;
  while (!found && av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == reader_.stream() && packet->size > 1) {
      const uint8_t* p = packet->data;
      const uint8_t* end = p + packet->size - 1;
      while (p < end && !found) {
        p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p)));
        if (!p) break;
        found = p[1] == 0xC4;
        ++p;
      }
    }
    av_packet_unref(packet.get());
  }
  huffmanAnywhere_ = found ? 1 : 0;
  return found;
}

Result<MotionJpegOnWorkers::Handout> MotionJpegOnWorkers::handOut(
    int64_t index, std::unique_ptr<AviPicture::Impl>& picture) {
  asked_.push_back(index);
  handBack_->asked(index);
  // getFrame's decoder numbers chunks as read in order until it seeks, and by the index after;
  // a worker picture decoded after this demuxer's seeks would be another frame where the two part.
  if (!numberingChecked_) {
    numberingChecked_ = true;
    AVStream* st = reader_.avStream();
    const int entries = avformat_index_get_entries_count(st);
    const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(st, entries - 1) : nullptr;
    if (!last || !indexMatchesChunks(reader_, last->timestamp + 1)) {
      trace("AVI stream %d: the index does not name the chunks as they are read; decoding in order\n",
            reader_.stream());
      return Handout::NeedsEarlierTables;
    }
  }
  Result<const AVPacket*> chosen = choosePacket(index);
  if (!chosen) return std::move(chosen).failure();
  const AVPacket* packet = *chosen;
  const JpegTables tables = readJpegTables(packet->data, static_cast<size_t>(packet->size));
  // Without tables of its own a picture takes the standard ones only if getFrame's decoder
  // can never have been handed others: it is also handed chunks nobody asked for, past a
  // damaged one.
  if (tables.complete && (tables.definesHuffman || !streamMentionsHuffman())) {
    auto impl = std::make_unique<AviPicture::Impl>();
    impl->packet = ffmpeg::makePacket();
    if (!impl->packet || av_packet_ref(impl->packet.get(), packet) < 0) return fail("out of memory");
    impl->decoding = setup_;
    impl->handBack = handBack_;
    impl->request = asked_.size() - 1;
    impl->width = reader_.width();
    impl->height = reader_.height();
    picture = std::move(impl);
    return Handout::Picture;
  }
  trace("AVI stream %d: frame %lld needs tables of an earlier one; decoding in order from here\n",
        reader_.stream(), static_cast<long long>(index));
  return Handout::NeedsEarlierTables;
}

}  // namespace quillon
