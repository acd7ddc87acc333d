#include "platform/MediaGroups.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/FfmpegInput.h"
#include "platform/OpenDecoder.h"

namespace quillon::media {
namespace {

/// The NAL unit types of a packet's pictures, in the packet's own framing: lengths before each
/// unit (MP4, Matroska: the sample description says how many bytes) or start codes (transport
/// streams, elementary streams).
template <class Visit>
void forEachNalHeader(const AVCodecParameters& par, const uint8_t* data, size_t size, Visit visit) {
  const uint8_t* extra = par.extradata;
  const auto extraSize = static_cast<size_t>(std::max(par.extradata_size, 0));
  size_t lengthBytes = 0;
  if (extra && extraSize > 0 && extra[0] == 1) {
    if (par.codec_id == AV_CODEC_ID_H264 && extraSize >= 5) lengthBytes = (extra[4] & 3u) + 1;
    if (par.codec_id == AV_CODEC_ID_HEVC && extraSize >= 23) lengthBytes = (extra[21] & 3u) + 1;
  }
  if (lengthBytes > 0) {
    for (size_t at = 0; at + lengthBytes < size;) {
      size_t length = 0;
      for (size_t k = 0; k < lengthBytes; ++k) length = length << 8 | data[at + k];
      at += lengthBytes;
      if (length == 0 || length > size - at) return;
      visit(data[at]);
      at += length;
    }
    return;
  }
  for (size_t at = 0; at + 3 < size; ++at)
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
      visit(data[at + 3]);
      at += 2;
    }
}

bool holdsIdr(const AVCodecParameters& par, const AVPacket& packet) {
  bool idr = false;
  forEachNalHeader(par, packet.data, static_cast<size_t>(std::max(packet.size, 0)), [&](uint8_t header) {
    if (par.codec_id == AV_CODEC_ID_H264) {
      idr = idr || (header & 0x1F) == 5;
    } else {
      // IDR_W_RADL and IDR_N_LP; a CRA or BLA picture may have leading pictures that refer
      // behind it.
      const unsigned type = (header >> 1) & 0x3F;
      idr = idr || type == 19 || type == 20;
    }
  });
  return idr;
}

bool sameTimes(const AVPacket& p, const PacketNote& note) {
  return p.pts == note.pts && p.dts == note.dts && p.size == note.size;
}

class MediaGroupDecoder final : public ffmpeg::GroupDecoder {
 public:
  explicit MediaGroupDecoder(std::shared_ptr<const GroupSource> source) : source_(std::move(source)) {}

  bool decode(size_t group, const Deliver& deliver) override {
    const GroupSource& s = *source_;
    if (group >= s.groups.size()) return false;
    const auto first = static_cast<size_t>(s.groups[group]);
    const size_t end =
        group + 1 < s.groups.size() ? static_cast<size_t>(s.groups[group + 1]) : s.packets.size();
    if ((!codec_ && !open()) || !seekTo(s.packets[first])) return false;
    next_ = first;
    stopped_ = false;
    watch_->forget();
    for (size_t i = first;;) {
      if (ffmpeg::shortOfAPicture(*codec_, *packet_) || avcodec_send_packet(codec_.get(), packet_.get()) < 0)
        return false;
      av_packet_unref(packet_.get());
      if (!receive(end, deliver)) return false;
      if (stopped_) return true;
      if (++i == end) break;
      if (!readPacket() || !sameTimes(*packet_, s.packets[i])) return false;
    }
    if (avcodec_send_packet(codec_.get(), nullptr) < 0 || !receive(end, deliver)) return false;
    return stopped_ || (next_ == end && !watch_->complained());
  }

 private:
  bool open() {
    if (!ffmpeg::openOrigin(source_->origin, nullptr, input_)) return false;
    AVFormatContext& format = *input_.format;
    const int index = source_->streamIndex;
    if (index < 0 || index >= static_cast<int>(format.nb_streams)) return false;
    for (unsigned i = 0; i < format.nb_streams; ++i)
      format.streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream& stream = *format.streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder) return false;
    // An error the decoder would conceal fails the group instead, since what it conceals with
    // depends on what was decoded before; frame threads report none of theirs but in the log.
    Result<ffmpeg::CodecContextPtr> decoderOpened =
        ffmpeg::openDecoder(*decoder,
                            {.parameters = stream.codecpar,
                             .packetTimeBase = stream.time_base,
                             .threads = ffmpeg::DecoderThreads::Frames,
                             .frameThreads = source_->codecThreads,
                             .configure =
                                 [this](AVCodecContext& c) {
                                   c.err_recognition |= AV_EF_EXPLODE;
                                   watch_ = std::make_unique<ffmpeg::ComplaintWatch>(c);
                                 }},
                            {});
    if (!decoderOpened) return false;
    packet_ = ffmpeg::makePacket();
    if (!packet_) return false;
    codec_ = std::move(decoderOpened).value();
    return true;
  }

  /// The next packet of the stream into packet_; false at the end, or for a packet the scan did
  /// not count, which the file's own decoder would be given all the same.
  bool readPacket() {
    for (;;) {
      av_packet_unref(packet_.get());
      if (av_read_frame(input_.format.get(), packet_.get()) < 0) return false;
      if (packet_->stream_index != source_->streamIndex) continue;
      return packet_->size > 0 && !(packet_->flags & AV_PKT_FLAG_DISCARD);
    }
  }

  /// Places the input at the group's keyframe, left in packet_, as the scan saw it.
  bool seekTo(const PacketNote& key) {
    avcodec_flush_buffers(codec_.get());
    const int64_t at = key.dts != AV_NOPTS_VALUE ? std::min(key.pts, key.dts) : key.pts;
    if (av_seek_frame(input_.format.get(), source_->streamIndex, at, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // A seek may land a keyframe early; never more than the whole stream's packets are read.
    for (size_t read = 0; read <= source_->packets.size(); ++read) {
      av_packet_unref(packet_.get());
      if (av_read_frame(input_.format.get(), packet_.get()) < 0) return false;
      if (packet_->stream_index != source_->streamIndex) continue;
      if (sameTimes(*packet_, key) && packetDigest(*packet_) == key.digest) return true;
      if (key.dts != AV_NOPTS_VALUE && packet_->dts != AV_NOPTS_VALUE && packet_->dts > key.dts) return false;
    }
    return false;
  }

  /// Takes the pictures the decoder has ready, checking each is the next the group should show.
  bool receive(size_t end, const Deliver& deliver) {
    const GroupSource& s = *source_;
    for (;;) {
      ffmpeg::FramePtr frame = ffmpeg::makeFrame();
      if (!frame) return false;
      const int status = avcodec_receive_frame(codec_.get(), frame.get());
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
      if (status < 0 || stopped_) return false;
      // A complaint may come with an earlier picture than the one it concerns: any complaint
      // fails the group before another picture is handed on.
      if (watch_->complained() || frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) ||
          next_ >= end || frame->pts != s.starts[next_] || frame->best_effort_timestamp != frame->pts)
        return false;
      const size_t number = next_++;
      const bool wanted = s.wanted.empty() || s.wanted[number];
      if (!deliver(static_cast<int64_t>(number), wanted ? std::move(frame) : nullptr)) {
        stopped_ = true;
        return true;
      }
    }
  }

  std::shared_ptr<const GroupSource> source_;
  ffmpeg::OpenedInput input_;
  std::unique_ptr<ffmpeg::ComplaintWatch> watch_;  ///< outlives the codec, whose log it watches
  ffmpeg::CodecContextPtr codec_;
  ffmpeg::PacketPtr packet_;
  size_t next_ = 0;  ///< the picture the decoder gives next
  bool stopped_ = false;
};

}  // namespace

bool startsAfresh(const AVCodecParameters& par, const AVPacket& packet) {
  if (!(packet.flags & AV_PKT_FLAG_KEY)) return false;
  switch (par.codec_id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
      return holdsIdr(par, packet);
    // Keyframes that reset every reference; pictures after one that show before it (an open
    // MPEG group) are told by their times.
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H263:
      return true;
    default: {
      const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par.codec_id);
      return descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    }
  }
}

uint64_t packetDigest(const AVPacket& packet) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (int i = 0; i < packet.size; ++i) h = (h ^ packet.data[i]) * 1099511628211ull;
  return h;
}

std::vector<int64_t> groupStarts(const std::vector<PacketNote>& packets, int64_t leastPictures) {
  const size_t n = packets.size();
  std::vector<int64_t> sorted(n);
  for (size_t i = 0; i < n; ++i) {
    if (packets[i].pts == AV_NOPTS_VALUE) return {};
    sorted[i] = packets[i].pts;
  }
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return {};
  std::vector<int64_t> laterLeast(n + 1, std::numeric_limits<int64_t>::max());
  for (size_t i = n; i-- > 0;) laterLeast[i] = std::min(laterLeast[i + 1], packets[i].pts);
  std::vector<int64_t> starts;
  int64_t earlierMost = std::numeric_limits<int64_t>::min();
  for (size_t k = 0; k < n; ++k) {
    const bool clean = packets[k].fresh && earlierMost < laterLeast[k] && packets[k].pts == laterLeast[k];
    if (clean && (starts.empty() || static_cast<int64_t>(k) - starts.back() >= leastPictures))
      starts.push_back(static_cast<int64_t>(k));
    earlierMost = std::max(earlierMost, packets[k].pts);
  }
  return starts;
}

std::unique_ptr<ffmpeg::GroupDecoder> makeGroupDecoder(std::shared_ptr<const GroupSource> source) {
  return std::make_unique<MediaGroupDecoder>(std::move(source));
}

}  // namespace quillon::media
