#include "platform/AviKeyframeGroups.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Trace.h"
#include "platform/FfmpegInput.h"

namespace quillon {
namespace {

/// How many decoded pictures the keyframe groups decoded ahead may hold at most, finished or
/// being decoded: eight groups of twelve, on eight threads. Clips whose groups are too long for
/// two of them at once are decoded in order on one thread.
constexpr int64_t kMostPicturesAhead = 96;

/// The smallest picture whose keyframe groups are decoded ahead. Each group's decoder keeps the
/// buffers of the pictures its group holds: for a 640 x 480 clip that would double what the
/// whole conversion takes (60 MiB), while from 1280 x 720 on, decoding in order is what limits
/// the conversion.
constexpr int64_t kLeastGroupPixels = 1280 * 720;

/// Codecs whose keyframes start afresh: no picture after one refers to a picture before it, so
/// a decoder that starts at a keyframe gives the very pictures one that decoded everything
/// before it gives. (Not so H.264, whose pictures may refer past a keyframe that is no IDR.)
bool keyframesStartAfresh(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
      return true;
    default:
      return false;
  }
}

/// Decodes a keyframe group as the reader would decode it on from its keyframe, by a decoder of
/// its own: one for each thread of the groups decoded ahead.
class AviGroupDecoder final : public ffmpeg::GroupDecoder {
 public:
  AviGroupDecoder(const AviInOrderDecoder& owner, std::shared_ptr<const std::vector<int64_t>> starts,
                  int64_t end)
      : reader_(owner.path(), owner.stream(), owner.width(), owner.height()),
        starts_(std::move(starts)),
        end_(end) {
    reader_.watchForTrouble();
  }

  bool decode(size_t group, const Deliver& deliver) override {
    const std::vector<int64_t>& starts = *starts_;
    const int64_t start = starts[group], end = group + 1 < starts.size() ? starts[group + 1] : end_;
    if (!reader_.allocated() || !reader_.startAtKeyframe(start)) return false;
    for (int64_t i = start; i < end; ++i) {
      const Result<const AVFrame*> got = reader_.decode(i);
      const AVFrame* decoded = got ? *got : nullptr;
      // Decoding in order would have decoded on from the group before: a damaged packet, a
      // concealed error, or a keyframe the index names but the stream does not hold, each makes
      // this decoder's picture another one. The group is then decoded in order instead.
      if (!decoded || reader_.troubled() || decoded->decode_error_flags != 0 ||
          (decoded->flags & AV_FRAME_FLAG_CORRUPT) ||
          (i == start && (!decoded->key_frame || decoded->pict_type != AV_PICTURE_TYPE_I)))
        return false;
      ffmpeg::FramePtr frame(av_frame_clone(decoded));
      if (!frame) return false;
      if (!deliver(i, std::move(frame))) return true;  // passed over by the requests
    }
    return true;
  }

 private:
  AviInOrderDecoder reader_;
  const std::shared_ptr<const std::vector<int64_t>> starts_;
  const int64_t end_;
};

}  // namespace

/// Whether the chunks read in order, up to chunk end, are the very ones the index names for their
/// numbers. Read in order, chunks are numbered as they come; after a seek, as the index numbers
/// them. A chunk the index leaves out, or an entry naming no chunk of the stream, puts the two
/// apart, and a group started at its keyframe would decode other chunks than decoding in order
/// does for the same frames. Reads the stream's packets once, decoding nothing.
bool indexMatchesChunks(const AviInOrderDecoder& reader, int64_t end) {
  const int stream = reader.stream();
  Result<ffmpeg::FormatContextPtr> opened = ffmpeg::openInput(reader.path(), "avi", stream);
  if (!opened) return false;
  ffmpeg::FormatContextPtr scan = std::move(opened).value();
  ffmpeg::PacketPtr packet = ffmpeg::makePacket();
  if (!packet || stream >= static_cast<int>(scan->nb_streams)) return false;
  AVStream* st = scan->streams[stream];
  const int entries = avformat_index_get_entries_count(st);
  const auto entryAt = [&](int64_t number) -> const AVIndexEntry* {
    const int at = av_index_search_timestamp(st, number, AVSEEK_FLAG_ANY);
    const AVIndexEntry* e = at >= 0 ? avformat_index_get_entry(st, at) : nullptr;
    return e && e->timestamp == number ? e : nullptr;
  };
  int64_t expected = 0;
  while (expected < end && av_read_frame(scan.get(), packet.get()) >= 0) {
    const bool ours = packet->stream_index == stream;
    const int64_t at = AviInOrderDecoder::packetIndex(packet.get()), pos = packet->pos;
    av_packet_unref(packet.get());
    if (!ours) continue;
    // An entry gives its chunk's header, a packet its payload, 8 bytes on.
    const AVIndexEntry* e = entryAt(at);
    if (at < expected || at - expected > entries || !e || e->pos + 8 != pos) return false;
    // The chunks the demuxer passes over are numbered all the same: they must be empty ones.
    for (int64_t k = expected; k < at; ++k) {
      const AVIndexEntry* gap = entryAt(k);
      if (!gap || gap->size != 0) return false;
    }
    expected = at + 1;
  }
  return expected >= end;
}

// Each group's decoder works on one thread, as the one-thread conversion's does: frame threads
// make something else of a damaged picture. Groups start only where enough of them fit in
// kMostPicturesAhead to keep two threads busy.
void AviKeyframeGroups::start(AviInOrderDecoder& reader, int64_t index) {
  if (tried_ || threads_ <= 1 || !reader.opened()) return;
  const AVCodecParameters* par = reader.avStream()->codecpar;
  if (!keyframesStartAfresh(par->codec_id) || int64_t{reader.width()} * reader.height() < kLeastGroupPixels) {
    tried_ = true;
    return;
  }
  // Whether pictures come out late (B-frames), and may then belong to the group before, is
  // known once the first has been decoded.
  if (!reader.decodedAny()) return;
  if (reader.delaysPictures()) return ruleOut();
  // A decoder keeps more than its reference pictures from what it decoded: headers, and what it
  // made of damaged ones. Once decoding in order has met trouble, a decoder that starts afresh
  // at a later keyframe may decode it otherwise.
  if (reader.troubled()) {
    trace("AVI stream %d: decoding in order met trouble; it goes on in order\n", reader.stream());
    return ruleOut();
  }
  const int64_t first = reader.keyframeAtOrBefore(index);
  if (first < 0 || first <= reader.currentIndex()) return;  // a later keyframe may still do
  AVStream* st = reader.avStream();
  const int entries = avformat_index_get_entries_count(st);
  std::vector<int64_t> starts;
  int64_t end = first, longest = 0;
  for (int i = 0; i < entries; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(st, i);
    if (!e || e->timestamp < first || e->timestamp < end) continue;
    end = e->timestamp + 1;
    if (!(e->flags & AVINDEX_KEYFRAME)) continue;
    if (!starts.empty()) longest = std::max(longest, e->timestamp - starts.back());
    starts.push_back(e->timestamp);
  }
  if (starts.size() < 2) return ruleOut();
  longest = std::max(longest, end - starts.back());
  const auto window = static_cast<size_t>(std::min<int64_t>(threads_, kMostPicturesAhead / longest));
  if (window < 2) return ruleOut();
  if (!indexMatchesChunks(reader, end)) {
    trace("AVI stream %d: the index does not name the chunks as they are read; decoding in order\n",
          reader.stream());
    return ruleOut();
  }
  tried_ = true;
  auto shared = std::make_shared<const std::vector<int64_t>>(starts);
  // Every picture the window's groups hold is reserved with the reader's decoders (AviSource's
  // decodingMemory): none is admitted on the way.
  ffmpeg::GroupsAhead::Plan plan{.starts = std::move(starts),
                                 .end = end,
                                 .window = window,
                                 .mostHeld = static_cast<size_t>(kMostPicturesAhead),
                                 .ownHeld = static_cast<size_t>(kMostPicturesAhead)};
  // A thread more than the groups ahead would only keep another decoder's buffers.
  groups_ = std::make_unique<ffmpeg::GroupsAhead>(std::move(plan), static_cast<int>(window), [&] {
    return std::make_unique<AviGroupDecoder>(reader, shared, end);
  });
  trace("AVI stream %d: %zu keyframe groups decoded ahead from frame %lld\n", reader.stream(), shared->size(),
        static_cast<long long>(first));
  if (!groups_->running()) {
    groups_.reset();
    ruleOut();
  }
}

ffmpeg::FramePtr AviKeyframeGroups::picture(AviInOrderDecoder& reader, int64_t index,
                                            Result<const AVFrame*>& decoded) {
  decoded = static_cast<const AVFrame*>(nullptr);
  start(reader, index);
  if (groups_) {
    ffmpeg::FramePtr picture;
    const ffmpeg::GroupsAhead::Answer answer = groups_->take(index, picture);
    if (answer == ffmpeg::GroupsAhead::Answer::Picture) return picture;
    groups_.reset();
    if (answer == ffmpeg::GroupsAhead::Answer::Failed) {
      trace("AVI stream %d: frame %lld does not decode from its keyframe on; decoding in order\n",
            reader.stream(), static_cast<long long>(index));
      // Steps no longer than kFarAhead never seek: the pictures are those of decoding in order.
      for (int64_t at = std::max<int64_t>(reader.currentIndex(), 0) + kFarAhead; at < index; at += kFarAhead)
        (void)reader.decode(at);
    }
  }
  decoded = reader.decode(index);
  return nullptr;
}

}  // namespace quillon
