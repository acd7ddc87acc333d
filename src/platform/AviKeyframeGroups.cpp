#include "platform/AviKeyframeGroups.h"

#include <algorithm>
#include <vector>

#include "base/Trace.h"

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
        end_(end) {}

  bool decode(size_t group, const Deliver& deliver) override {
    const std::vector<int64_t>& starts = *starts_;
    const int64_t start = starts[group], end = group + 1 < starts.size() ? starts[group + 1] : end_;
    if (!reader_.allocated() || !reader_.startAtKeyframe(start)) return false;
    for (int64_t i = start; i < end; ++i) {
      const AVFrame* decoded = reader_.decode(i);
      ffmpeg::FramePtr frame(decoded ? av_frame_clone(decoded) : nullptr);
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
  if (!groups_->running()) {
    groups_.reset();
    ruleOut();
  }
}

ffmpeg::FramePtr AviKeyframeGroups::picture(AviInOrderDecoder& reader, int64_t index,
                                            const AVFrame*& decoded) {
  decoded = nullptr;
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
