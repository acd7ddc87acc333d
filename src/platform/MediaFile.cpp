#include "platform/MediaFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "base/Checked.h"
#include "base/Limits.h"
#include "platform/BgrScaler.h"
#include "platform/DecodePump.h"
#include "platform/FfmpegHandles.h"
#include "platform/FfmpegInput.h"
#include "platform/GroupsAhead.h"
#include "platform/MediaGroups.h"
#include "platform/OpenDecoder.h"
#include "platform/StreamSearch.h"
#include "base/Trace.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
}

namespace quillon::media {
namespace {

using ffmpeg::errorText;

using ffmpeg::presentationTime;

/// The smallest picture whose keyframe groups are decoded ahead: below it decoding in order
/// keeps up with the compressing, and each group's decoder would hold pictures of its own.
constexpr int64_t kLeastGroupPixels = 1280 * 720;
/// A group's decoder seeks and starts afresh; shorter groups are joined to the one before.
constexpr int64_t kLeastGroupPictures = 8;
/// Frame threads of one decoder wait on each other's reference pictures and pay off up to about
/// four; more threads than that decode groups side by side. Each group held ahead costs its
/// pictures, so no more groups run at once than the threads need.
constexpr int kMostGroupFrameThreads = 4;
/// The conversion gives its source at most this many decode threads (one per job up to it).
constexpr int kMostGroupDecodeThreads = 8;
/// Pictures held ahead of the requests for nothing but memory's sake: two per group decoder,
/// reserved with the decoders; more are admitted against the run's budget as it has room.
constexpr size_t kOwnHeldPerGroup = 2;
/// Past this the pictures held ahead cost more memory than they gain: the conversion already
/// keeps two pictures per compressing thread fetched ahead of them, and a 1080p clip peaks at
/// about 210 MiB decoded in order. With 64 MiB held ahead its 2-second groups at 25 frames per
/// second converted only 0.8-1.0 times as fast, at twice the memory.
constexpr uint64_t kMostHeldAheadBytes = uint64_t{32} << 20;
/// Pictures compressed as soon as they are decoded wait as JPEG streams, a tenth of their decoded
/// size or less: room for this many bytes lets every group side by side run a whole group ahead
/// at 1080p and most of one at 4K.
constexpr uint64_t kMostFinishedAheadBytes = uint64_t{64} << 20;
/// What one group decoder keeps, in pictures beside its frame threads' own: its references
/// (eight at most for VP9 and AV1, fewer for H.264 and HEVC at these sizes), the one being decoded
/// and one waiting to come out.
constexpr uint64_t kGroupDecoderPictures = 10;

const ffmpeg::DecoderWords kPictureDecoderWords = {
    .noMemory = "no memory for the decoder", .refused = [](const AVCodec& decoder, int status) {
      return std::string("the ") + decoder.name + " decoder cannot start: " + errorText(status);
    }};

bool usableRate(AVRational r) { return r.num > 0 && r.den > 0 && av_q2d(r) < 1000.0 && av_q2d(r) > 0.001; }

/// Every other stream's packets are dropped by the demuxer.
void readOnly(AVFormatContext& format, int streamIndex) {
  for (unsigned i = 0; i < format.nb_streams; ++i)
    format.streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

/// Whether any picture of the first video stream carries a time the file itself stores:
/// libavformat invents decoding times for elementary streams, which then look stamped. Reads only
/// up to the first stamped packet, so a container costs one packet; an elementary stream is read
/// to its end. Done before the scan opens the clip, so that the two inputs' buffers (and the
/// pictures their stream information decodes) are never held at once.
bool storesTimes(const ffmpeg::MediaOrigin& origin) {
  ffmpeg::OpenedInput input;
  // An input that this open refuses keeps the times libavformat gives it, should the scan's open
  // take it.
  if (!ffmpeg::openOrigin(origin, nullptr, input, "+nofillin")) return true;
  AVFormatContext& format = *input.format;
  const int streamIndex = ffmpeg::firstStream(format, AVMEDIA_TYPE_VIDEO);
  if (streamIndex < 0) return true;
  readOnly(format, streamIndex);
  ffmpeg::PacketPtr p = ffmpeg::makePacket();
  if (!p) return true;
  while (av_read_frame(&format, p.get()) >= 0) {
    const bool stamped =
        p->stream_index == streamIndex && (p->pts != AV_NOPTS_VALUE || p->dts != AV_NOPTS_VALUE);
    av_packet_unref(p.get());
    if (stamped) return true;
  }
  return false;
}

/// The clockwise quarter turns a player applies for the stream's display matrix.
int rotationOf(const AVStream& stream) {
  const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (!matrix) return 0;
  // The matrix states the counter-clockwise angle that displays the picture upright.
  const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (!std::isfinite(angle)) return 0;
  const long quarters = std::lround(angle / 90.0);
  return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

/// Turns a decoded picture into bottom-up BGR rows of the display size, then by the rotation;
/// `converter` is the calling thread's own.
Status renderFrame(ffmpeg::BgrConverter& converter, const AVFrame& frame, int displayWidth, int displayHeight,
                   int rotation, bool resizing, uint8_t* rows, size_t stride, size_t room) {
  if (frame.width <= 0 || frame.height <= 0 || frame.format < 0)
    return fail("the decoder gave a picture without size");
  if (!converter.prepare(frame, displayWidth, displayHeight, resizing))
    return fail("no conversion from the decoder's pixel format");
  if (rotation == 0) {
    if (!converter.toDibRows(frame, displayWidth, displayHeight, rows, stride, room))
      return fail("converting a picture failed");
    return {};
  }
  if (!converter.upright(frame, displayWidth, displayHeight)) return fail("converting a picture failed");
  const size_t w = static_cast<size_t>(displayWidth), h = static_cast<size_t>(displayHeight);
  const size_t ow = rotation % 180 ? h : w, oh = rotation % 180 ? w : h;
  for (size_t r = 0; r < oh; ++r) {
    uint8_t* out = rows + stride * (oh - 1 - r);  // top-down row r of the turned picture
    for (size_t c = 0; c < ow; ++c) {
      size_t inRow = 0, inCol = 0;
      if (rotation == 90) {
        inRow = h - 1 - c;
        inCol = r;
      } else if (rotation == 180) {
        inRow = h - 1 - r;
        inCol = w - 1 - c;
      } else {  // 270
        inRow = c;
        inCol = w - 1 - r;
      }
      std::memcpy(out + 3 * c, converter.row(static_cast<int>(inRow)) + 3 * inCol, 3);
    }
    std::memset(out + 3 * ow, 0, stride - 3 * ow);
  }
  return {};
}

}  // namespace

struct MediaPicture::Impl {
  ffmpeg::FramePtr frame;
  int displayWidth = 0, displayHeight = 0, rotation = 0;
  bool resizing = false;
};

MediaPicture::MediaPicture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaPicture::~MediaPicture() = default;

struct PictureConverter::Impl {
  ffmpeg::BgrConverter converter;
};

PictureConverter::PictureConverter() : impl_(std::make_unique<Impl>()) {}
PictureConverter::~PictureConverter() = default;

Status MediaPicture::convertTo(uint8_t* rows, size_t stride, size_t room, PictureConverter& converter) const {
  return renderFrame(converter.impl_->converter, *impl_->frame, impl_->displayWidth, impl_->displayHeight,
                     impl_->rotation, impl_->resizing, rows, stride, room);
}

struct MediaFile::Impl {
  ffmpeg::MediaOrigin origin;
  ffmpeg::OpenedInput input;
  /// Watches a decoder that may leave damaged pictures part unwritten (declared before it, to
  /// outlive it): at its first complaint the clip is decoded again with every buffer emptied.
  std::unique_ptr<ffmpeg::ComplaintWatch> watch;
  bool emptying = false;  ///< the decoder empties every buffer
  ffmpeg::CodecContextPtr codec;
  ffmpeg::DecodePump pump;
  ffmpeg::BgrConverter converter;
  int streamIndex = -1;
  AVRational timeBase{1, 1};

  std::string codecName;
  int storedWidth = 0, storedHeight = 0;
  int storedFormat = -1;  ///< the stream's pixel format, −1 when it declares none
  int displayWidth = 0;   ///< before the rotation
  int displayHeight = 0;
  int rotation = 0;
  /// The display size is one the person asked for (setDeliveredSize).
  bool resizing = false;
  int pictures = 0;
  FrameRate nominal;
  int64_t firstPts = 0;
  int64_t endPts = 0;  ///< never more than INT64_MAX past firstPts
  /// The stream stores no times: picture n starts at tick n of a clock at the nominal rate, and
  /// pictures are told by their count as they come out of the decoder.
  bool counted = false;
  /// Every picture's start in stream ticks, in presentation order.
  std::vector<int64_t> starts;

  int64_t lastTarget = std::numeric_limits<int64_t>::min();
  int64_t frameTicks = 1;  ///< one picture's length at the nominal rate, in stream ticks

  /// Keyframe groups decoded ahead, on threads of their own, for fetchPicture: the scan's notes
  /// of every packet, the pictures that will be asked for, and the groups once started. They
  /// start at the first fetch, and never again once given up.
  int groupThreads = 1;
  /// Where set, pictures decoded ahead are handed on at once and wait as its tickets.
  Finisher finisher;
  bool finisherExpected = false;
  std::vector<PacketNote> notes;
  std::vector<bool> wanted;
  int lastFetched = -1;
  bool groupsTried = false;
  int fromGroups = 0;
  /// Declared last, so that its threads stop before anything else of the file goes.
  std::unique_ptr<ffmpeg::GroupsAhead> groups;

  /// Picture `number` from the groups decoded ahead, as a picture or as its finisher's ticket;
  /// neither when decode() is to give it.
  struct Ahead {
    ffmpeg::FramePtr frame;
    std::shared_ptr<AheadTicket> ticket;
  };
  Ahead takeAhead(int number);
  void startGroups();
  [[nodiscard]] bool mayDecodeGroups() const;
  [[nodiscard]] int groupsSideBySide() const;
  [[nodiscard]] bool finishing() const { return finisher || finisherExpected; }
  [[nodiscard]] int groupCodecThreads() const;
  /// Where groups would start, and whether the room for pictures ahead makes them worth it, for
  /// the pictures `shown` (all when empty).
  struct GroupRoom {
    std::vector<int64_t> starts;
    size_t longest = 0;  ///< pictures kept of the longest group
    size_t most = 0;     ///< pictures held ahead at most
    size_t own = 0;      ///< of those, reserved with the decoders
    bool worth = false;
  };
  /// `finishing`: pictures ahead are to wait as the finisher's tickets.
  [[nodiscard]] GroupRoom groupRoom(const std::vector<bool>& shown, bool finishing) const;
  /// Whether the conversion weighed this file's memory, and reserved room for groups: groups
  /// run only on memory reserved for them.
  bool reservationWeighed = false;
  bool reserved = false;
  [[nodiscard]] uint64_t decodedBytes() const;

  Status scan();
  Status startDecoder();
  Status rewind(int64_t target);
  Status render(const AVFrame& frame, uint8_t* rows, size_t stride, size_t room);
  /// Decodes on to picture `number`; the picture stays the decoder's until the next call.
  Result<const AVFrame*> decode(int number);
  [[nodiscard]] int outWidth() const { return rotation % 180 ? displayHeight : displayWidth; }
  [[nodiscard]] int outHeight() const { return rotation % 180 ? displayWidth : displayHeight; }
};

/// Reads every packet of the video stream once, without decoding, for the pictures' times:
/// where the clip starts, where it ends, and how many pictures it holds. Times come from anywhere
/// in int64_t's range, so every sum is checked; a stream whose pictures lie further apart than
/// int64_t counts is refused.
Status MediaFile::Impl::scan() {
  counted = !storesTimes(origin);
  ffmpeg::OpenedInput probe;
  if (Status opened = ffmpeg::openOrigin(origin, nullptr, probe); !opened) return fail(opened.reason());
  AVFormatContext& format = *probe.format;
  streamIndex = ffmpeg::firstStream(format, AVMEDIA_TYPE_VIDEO);
  if (streamIndex < 0) return fail("the clip has no video stream");
  readOnly(format, streamIndex);
  AVStream& stream = *format.streams[streamIndex];
  timeBase = stream.time_base;
  if (timeBase.num <= 0 || timeBase.den <= 0) return fail("the video stream has no time base");
  AVRational rate = usableRate(stream.avg_frame_rate) ? stream.avg_frame_rate : stream.r_frame_rate;

  const AVCodecParameters& par = *stream.codecpar;
  codecName = avcodec_get_name(par.codec_id);
  storedWidth = par.width;
  storedHeight = par.height;
  storedFormat = par.format;
  if (par.width <= 0 || par.height <= 0 || par.width > kMaxPictureSide || par.height > kMaxPictureSide)
    return fail("the video stream's picture size " + std::to_string(par.width) + " x " +
                std::to_string(par.height) + " cannot be used");
  // Non-square pixels are widened (never narrowed) to the shape a player shows, up to the
  // largest picture a player shows: a side the pixels would stretch past that grows to it.
  double width = par.width, height = par.height;
  const AVRational aspect = av_guess_sample_aspect_ratio(&format, &stream, nullptr);
  const auto widest = [](int side, int across) {
    return std::max<double>(side, std::min<int64_t>(kMaxShownSide, kMaxShownPixels / across));
  };
  if (aspect.num > 0 && aspect.den > 0) {
    const double sar = av_q2d(aspect);
    if (sar > 1.0)
      width = std::min(width * sar, widest(par.width, par.height));
    else if (sar < 1.0 && sar > 0.0)
      height = std::min(height / sar, widest(par.height, par.width));
  }
  displayWidth = static_cast<int>(std::lround(width));
  displayHeight = static_cast<int>(std::lround(height));
  if (displayWidth > kMaxPictureSide || displayHeight > kMaxPictureSide || displayWidth <= 0 ||
      displayHeight <= 0)
    return fail("the clip's display size is too large");
  rotation = rotationOf(stream);

  ffmpeg::PacketPtr p = ffmpeg::makePacket();
  if (!p) return fail("out of memory");
  int64_t first = std::numeric_limits<int64_t>::max(), end = std::numeric_limits<int64_t>::min();
  int64_t previous = AV_NOPTS_VALUE, minGap = std::numeric_limits<int64_t>::max();
  int64_t lastDuration = 0, reorderDelay = 0;
  bool countable = true;
  // The sum, or `a` with the stream marked uncountable when the sum leaves int64_t's range.
  const auto add = [&countable](int64_t a, int64_t b) {
    const std::optional<int64_t> sum = checkedAdd64(a, b);
    countable = countable && sum.has_value();
    return sum.value_or(a);
  };
  const auto difference = [&countable](int64_t a, int64_t b) {
    const std::optional<int64_t> d = checkedSub64(a, b);
    countable = countable && d.has_value();
    return d.value_or(0);
  };
  const bool groupsPossible = int64_t{par.width} * par.height >= kLeastGroupPixels;
  while (av_read_frame(&format, p.get()) >= 0) {
    if (p->stream_index == streamIndex && p->size > 0 && !(p->flags & AV_PKT_FLAG_DISCARD) &&
        starts.size() < static_cast<size_t>(std::numeric_limits<int>::max())) {
      if (counted) {
        starts.push_back(static_cast<int64_t>(starts.size()));
        av_packet_unref(p.get());
        continue;
      }
      // Streams that stamp only some pictures (MPEG program streams) leave the others with a
      // decoding time alone, which runs behind the presentation by the reorder delay.
      int64_t t = p->pts;
      if (t != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE && t >= p->dts)
        reorderDelay = difference(t, p->dts);
      if (t == AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE) t = add(p->dts, reorderDelay);
      if (t == AV_NOPTS_VALUE)
        t = previous == AV_NOPTS_VALUE ? 0 : add(previous, std::max<int64_t>(lastDuration, 1));
      if (previous != AV_NOPTS_VALUE && t > previous) minGap = std::min(minGap, difference(t, previous));
      previous = t;
      lastDuration = std::max<int64_t>(p->duration, 0);
      first = std::min(first, t);
      end = std::max(end, add(t, lastDuration));
      starts.push_back(t);
      if (groupsPossible) {
        const bool fresh = startsAfresh(par, *p);
        notes.push_back({.pts = p->pts,
                         .dts = p->dts,
                         .size = p->size,
                         .fresh = fresh,
                         .digest = fresh ? packetDigest(*p) : 0});
      }
    }
    av_packet_unref(p.get());
  }
  if (starts.empty()) return fail("the clip's video stream holds no pictures");
  pictures = static_cast<int>(starts.size());
  std::sort(starts.begin(), starts.end());
  starts.shrink_to_fit();
  if (!usableRate(rate)) {
    // No declared rate: the closest two pictures tell it.
    rate = minGap != std::numeric_limits<int64_t>::max()
               ? av_inv_q(av_mul_q(AVRational{static_cast<int>(std::min<int64_t>(minGap, INT32_MAX)), 1},
                                   timeBase))
               : AVRational{25, 1};
    if (!usableRate(rate)) rate = AVRational{25, 1};
  }
  int num = 0, den = 0;
  av_reduce(&num, &den, rate.num, rate.den, INT32_MAX);
  nominal = FrameRate{num, den};
  if (counted) {
    timeBase = AVRational{den, num};
    frameTicks = 1;
    firstPts = 0;
    endPts = pictures;
    return {};
  }
  frameTicks = std::max<int64_t>(av_rescale_q(1, av_inv_q(rate), timeBase), 1);
  // A last picture without a length lasts one picture at the stream's rate.
  if (lastDuration == 0) end = std::max(end, add(previous, frameTicks));
  firstPts = first;
  endPts = std::max(end, add(first, 1));
  // The clip's length is counted in ticks from its first picture.
  (void)difference(endPts, firstPts);
  if (!countable) return fail("the video stream's time stamps lie further apart than can be counted");
  return {};
}

Status MediaFile::Impl::startDecoder() {
  if (Status opened = ffmpeg::openOrigin(origin, nullptr, input); !opened) return fail(opened.reason());
  AVFormatContext& format = *input.format;
  if (streamIndex >= static_cast<int>(format.nb_streams)) return fail("the clip changed while it was read");
  readOnly(format, streamIndex);
  AVStream& stream = *format.streams[streamIndex];
  const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!decoder) return fail(ffmpeg::noDecoderReason("video", *stream.codecpar));
  // Pictures are chosen by their presentation time, which a frame-threaded decoder hands on
  // with each picture however late it comes out.
  codec.reset();
  watch.reset();
  Result<ffmpeg::CodecContextPtr> decoderOpened =
      ffmpeg::openDecoder(*decoder,
                          {.parameters = stream.codecpar,
                           .packetTimeBase = stream.time_base,
                           .threads = ffmpeg::DecoderThreads::ByPictureSize,
                           .configure =
                               [this](AVCodecContext& c) {
                                 if (!ffmpeg::mayLeavePicturesUnwritten(c)) return;
                                 // Emptying costs every picture; a clip pays for it only
                                 // once damage is seen.
                                 if (emptying)
                                   ffmpeg::emptyEveryBuffer(c);
                                 else
                                   watch = std::make_unique<ffmpeg::ComplaintWatch>(c);
                               }},
                          kPictureDecoderWords);
  codec = decoderOpened ? std::move(decoderOpened).value() : nullptr;
  if (!codec) return fail(decoderOpened.reason());
  const Status pumpReady = pump.start({.streamIndex = streamIndex,
                                       .firstStamp = firstPts,
                                       .stampStep = frameTicks,
                                       .countPictures = counted,
                                       .decodeFailed = "decoding a picture failed: ",
                                       .packetRefused = "a picture could not be decoded: "});
  if (!pumpReady) return fail(pumpReady.reason());
  return {};
}

Status MediaFile::Impl::rewind(int64_t target) {
  // A seek into a stream without times lands on a picture whose number nobody knows: such a
  // stream is read again from its start, as is a container that cannot seek.
  const int status =
      counted ? -1 : av_seek_frame(input.format.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD);
  if (status >= 0) {
    avcodec_flush_buffers(codec.get());
    pump.restart();
    return {};
  }
  codec.reset();
  return startDecoder();
}

Status MediaFile::Impl::render(const AVFrame& frame, uint8_t* rows, size_t stride, size_t room) {
  return renderFrame(converter, frame, displayWidth, displayHeight, rotation, resizing, rows, stride, room);
}

MediaFile::MediaFile(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaFile::~MediaFile() = default;

namespace {

Result<std::unique_ptr<MediaFile::Impl>> openImpl(ffmpeg::MediaOrigin origin) {
  auto impl = std::make_unique<MediaFile::Impl>();
  impl->origin = std::move(origin);
  Status opened = impl->scan();
  if (opened) opened = impl->startDecoder();
  if (!opened) return std::move(opened).failure();
  return impl;
}

}  // namespace

Result<std::unique_ptr<MediaFile>> MediaFile::open(const std::string& path) {
  auto impl = openImpl(ffmpeg::MediaOrigin{path, {}, false});
  if (!impl) return std::move(impl).failure();
  return std::make_unique<MediaFile>(Key{}, std::move(impl).value());
}

Result<std::unique_ptr<MediaFile>> MediaFile::openBytes(std::span<const uint8_t> bytes) {
  auto impl = openImpl(ffmpeg::MediaOrigin{{}, bytes, true});
  if (!impl) return std::move(impl).failure();
  return std::make_unique<MediaFile>(Key{}, std::move(impl).value());
}

bool MediaFile::setDeliveredSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  Impl& i = *impl_;
  // The converter scales before it turns the picture, so it is given the size before the turn.
  i.displayWidth = i.rotation % 180 ? height : width;
  i.displayHeight = i.rotation % 180 ? width : height;
  i.resizing = true;
  return true;
}

int MediaFile::width() const { return impl_->outWidth(); }
int MediaFile::height() const { return impl_->outHeight(); }
const std::string& MediaFile::codecName() const { return impl_->codecName; }
int MediaFile::rotation() const { return impl_->rotation; }

uint64_t MediaFile::decodedPictureBytes() const { return impl_->decodedBytes(); }

uint64_t MediaFile::Impl::decodedBytes() const {
  const int bytes = storedFormat >= 0 ? av_image_get_buffer_size(static_cast<AVPixelFormat>(storedFormat),
                                                                 storedWidth, storedHeight, 64)
                                      : -1;
  // A stream that names no format yet is weighed as the widest one decoders make: four 16-bit
  // samples a pixel.
  return bytes > 0 ? static_cast<uint64_t>(bytes)
                   : uint64_t{8} * static_cast<uint64_t>(storedWidth) * static_cast<uint64_t>(storedHeight);
}

uint64_t MediaFile::decoderBytes() const {
  // Up to sixteen reference pictures (H.264's and HEVC's most), the picture being decoded and
  // one waiting to come out, beside one picture per frame thread.
  constexpr uint64_t kHeldPictures = 18;
  const auto threads =
      static_cast<uint64_t>(ffmpeg::decoderThreadsFor(impl_->storedWidth, impl_->storedHeight));
  return (kHeldPictures + threads) * decodedPictureBytes();
}
int MediaFile::pictureCount() const { return impl_->pictures; }
FrameRate MediaFile::nominalRate() const { return impl_->nominal; }

double MediaFile::videoSeconds() const {
  const Impl& i = *impl_;
  return static_cast<double>(i.endPts - i.firstPts) * i.timeBase.num / i.timeBase.den;
}

double MediaFile::framesAt(FrameRate rate) const {
  const Impl& i = *impl_;
  if (rate.num <= 0 || rate.den <= 0) return 0;
  // Ticks × num × rate in whole numbers while they fit, so that 250 pictures at 25 per second
  // make exactly 80 frames at 8.
  const long double ticks = static_cast<long double>(i.endPts - i.firstPts);
  return static_cast<double>(ticks * i.timeBase.num * rate.num /
                             (static_cast<long double>(i.timeBase.den) * rate.den));
}

double MediaFile::firstPictureSeconds() const {
  const Impl& i = *impl_;
  return static_cast<double>(i.firstPts) * i.timeBase.num / i.timeBase.den;
}

int MediaFile::pictureShownAt(int64_t index, FrameRate rate) const {
  const Impl& s = *impl_;
  if (index <= 0 || rate.num <= 0 || rate.den <= 0 || rate.num > INT32_MAX || rate.den > INT32_MAX) return 0;
  // The instant in stream ticks, rounded down: a picture whose start lies between two ticks
  // compares the same against either. An instant past what int64_t counts (av_rescale_rnd says
  // so with INT64_MIN) lies past every picture.
  const std::optional<int64_t> scaled = checkedMul64(index, rate.den);
  const int64_t offset =
      scaled ? av_rescale_rnd(*scaled, s.timeBase.den, rate.num * s.timeBase.num, AV_ROUND_DOWN) : INT64_MIN;
  const int64_t target = offset == INT64_MIN ? INT64_MAX : saturatedAdd(s.firstPts, offset);
  const auto after = std::upper_bound(s.starts.begin(), s.starts.end(), target);
  return after == s.starts.begin() ? 0 : static_cast<int>(after - s.starts.begin() - 1);
}

Result<const AVFrame*> MediaFile::Impl::decode(int number) {
  if (number < 0 || static_cast<size_t>(number) >= starts.size()) return fail("no such picture");
  const int64_t target = starts[static_cast<size_t>(number)];
  if (target < lastTarget)
    if (Status rewound = rewind(target); !rewound) return std::move(rewound).failure();
  lastTarget = target;

  auto presentedBy = [&](const AVFrame& frame) { return presentationTime(frame) <= target; };
  Result<const AVFrame*> shown = pump.shownAt(*input.format, *codec, presentedBy);
  if (watch && watch->complained()) {
    // A picture that copies from the unwritten part of a damaged one comes out after the
    // decoder complained of it, so every picture given before this one is as emptied buffers
    // make it: the clip is decoded again to here with them.
    trace("media clip: the decoder complained by picture %d; decoding again with emptied buffers\n", number);
    emptying = true;
    codec.reset();
    if (Status started = startDecoder(); !started) return std::move(started).failure();
    shown = pump.shownAt(*input.format, *codec, presentedBy);
  }
  if (!shown)
    return fail(shown.reason().empty() ? "no picture of the clip could be decoded" : shown.reason());
  return *shown;
}

bool MediaFile::Impl::mayDecodeGroups() const {
  return groupThreads > 1 && !counted && !notes.empty() &&
         int64_t{storedWidth} * storedHeight >= kLeastGroupPixels;
}

int MediaFile::Impl::groupsSideBySide() const {
  if (finishing()) return std::min(2, groupThreads);
  const int side = groupThreads < 2 * kMostGroupFrameThreads ? 2 : groupThreads / kMostGroupFrameThreads;
  return std::min(side, groupThreads);
}

int MediaFile::Impl::groupCodecThreads() const {
  // Pictures compressed as they come no longer wait for the reader, so two groups keep
  // decoding whatever the reader's place. Each frame thread costs about two decoded pictures,
  // as each compressing worker's picture does: from the most decode threads on (eight jobs or
  // more) the workers' pictures take that memory, and each group keeps two (1080p H.264 on 15
  // cores: 2 threads a group peaked at 227 MiB, 4 at 262 MiB). Below, as many as the clip's
  // own decoder has in all: one-thread groups at --jobs 4 took 0.96 s against 0.65 s in order.
  if (finishing() && groupThreads >= kMostGroupDecodeThreads) return kMostGroupFrameThreads / 2;
  // Never fewer threads in all than the clip's own decoder has: below that, groups side by side
  // decode slower than it does.
  const int threads = std::max(groupThreads, ffmpeg::decoderThreadsFor(storedWidth, storedHeight));
  return std::max(threads / groupsSideBySide(), 1);
}

MediaFile::Impl::GroupRoom MediaFile::Impl::groupRoom(const std::vector<bool>& shown, bool finishing) const {
  GroupRoom room;
  if (!mayDecodeGroups()) return room;
  room.starts = groupStarts(notes, kLeastGroupPictures);
  if (room.starts.size() < 2) return room;
  for (size_t g = 0; g < room.starts.size(); ++g) {
    const auto from = static_cast<std::ptrdiff_t>(room.starts[g]);
    const auto to =
        static_cast<std::ptrdiff_t>(g + 1 < room.starts.size() ? room.starts[g + 1] : notes.size());
    const size_t count =
        shown.empty() ? static_cast<size_t>(to - from)
                      : static_cast<size_t>(std::count(shown.begin() + from, shown.begin() + to, true));
    room.longest = std::max(room.longest, count);
  }
  const auto side = static_cast<size_t>(groupsSideBySide());
  room.own = kOwnHeldPerGroup * side;
  if (finishing) {
    // Held as compressed streams, a group's pictures cost little: every group is worth its decoder.
    room.most = room.own + kMostFinishedAheadBytes / decodedBytes();
    room.worth = true;
    return room;
  }
  // Enough room for every group after the reader's to be decoded whole, as far as the bytes allow.
  room.most = std::max<size_t>(room.own, std::min<uint64_t>(room.longest * (side - 1) + room.own,
                                                            kMostHeldAheadBytes / decodedBytes()));
  // While the reader waits on its group, the next one decodes into the pictures held ahead and
  // then stops: groups side by side beat one decoder's frame threads on all of them only where
  // that room covers a good part of a group (two fifths: one decoder's eight frame threads
  // decode about 1.6 times as fast as four).
  room.worth = 5 * room.most >= 2 * room.longest;
  return room;
}

void MediaFile::Impl::startGroups() {
  groupsTried = true;
  GroupRoom room = groupRoom(wanted, static_cast<bool>(finisher));
  if (!room.worth || (reservationWeighed && !reserved)) {
    trace(
        "media clip: no keyframe groups to decode apart (groups of %zu pictures, room for %zu ahead); "
        "decoding in order\n",
        room.longest, room.most);
    return;
  }
  auto source = std::make_shared<GroupSource>();
  source->groups = room.starts;
  source->origin = origin;
  source->streamIndex = streamIndex;
  source->packets = std::move(notes);
  source->starts = starts;
  source->wanted = wanted;
  source->codecThreads = groupCodecThreads();
  const int side = groupsSideBySide();
  ffmpeg::GroupsAhead::Plan plan{.starts = std::move(room.starts),
                                 .end = static_cast<int64_t>(source->packets.size()),
                                 .window = static_cast<size_t>(side),
                                 .mostHeld = room.most,
                                 .ownHeld = room.own,
                                 .pictureBytes = decodedBytes()};
  if (finisher) {
    // A thread whose group is done starts the next ones while the reader is still behind: what
    // they hold is bounded by bytes, not by groups.
    plan.window = plan.starts.size();
    plan.mostHeld = std::numeric_limits<size_t>::max();
    plan.ownHeldBytes = room.own * decodedBytes();
    plan.mostHeldBytes = plan.ownHeldBytes + kMostFinishedAheadBytes;
    plan.finish = [finish = finisher, w = displayWidth, h = displayHeight, r = rotation, resized = resizing](
                      int64_t item, ffmpeg::FramePtr frame) -> std::shared_ptr<AheadTicket> {
      auto picture = std::make_unique<MediaPicture::Impl>();
      picture->frame = std::move(frame);
      picture->displayWidth = w;
      picture->displayHeight = h;
      picture->rotation = r;
      picture->resizing = resized;
      return finish(static_cast<int>(item), std::make_unique<MediaPicture>(std::move(picture)));
    };
  }
  std::shared_ptr<const GroupSource> shared = std::move(source);
  groups =
      std::make_unique<ffmpeg::GroupsAhead>(std::move(plan), side, [&] { return makeGroupDecoder(shared); });
  if (!groups->running()) groups.reset();
  if (finisher)
    trace("media clip: %zu keyframe groups, %d side by side on %d threads each, compressed as decoded\n",
          shared->groups.size(), side, shared->codecThreads);
  else
    trace("media clip: %zu keyframe groups, %d side by side on %d threads each, up to %zu pictures ahead\n",
          shared->groups.size(), side, shared->codecThreads, room.most);
}

MediaFile::Impl::Ahead MediaFile::Impl::takeAhead(int number) {
  // Groups serve requests that go forward only.
  if (number < lastFetched) {
    groups.reset();
    groupsTried = true;
  }
  lastFetched = number;
  if (!groupsTried) startGroups();
  if (!groups) return {};
  Ahead ahead;
  switch (groups->take(number, ahead.frame, &ahead.ticket)) {
    case ffmpeg::GroupsAhead::Answer::Picture:
      ++fromGroups;
      return ahead;
    case ffmpeg::GroupsAhead::Answer::Outside:
      return {};
    case ffmpeg::GroupsAhead::Answer::Failed:
      break;
  }
  // The decoder in order goes on from where it stood, so the pictures from here on are those of
  // decoding in order, damaged ones included.
  trace("media clip: picture %d does not decode apart from its keyframe on; decoding in order\n", number);
  groups.reset();
  return {};
}

void MediaFile::setFinisher(Finisher finisher) {
  if (impl_->groupsTried) return;
  impl_->finisher = std::move(finisher);
}

void MediaFile::expectFinisher() { impl_->finisherExpected = true; }

int MediaFile::picturesDecodedApart() const { return impl_->fromGroups; }

void MediaFile::setDecodeThreads(int threads) { impl_->groupThreads = std::clamp(threads, 1, 64); }

void MediaFile::setWantedPictures(const std::vector<int>& pictures) {
  Impl& i = *impl_;
  if (i.groups || i.groupsTried) return;
  i.wanted.assign(static_cast<size_t>(i.pictures), false);
  for (const int n : pictures)
    if (n >= 0 && n < i.pictures) i.wanted[static_cast<size_t>(n)] = true;
}

uint64_t MediaFile::groupBytes() const {
  Impl& i = *impl_;
  i.reservationWeighed = true;
  // Weighed before the movie's pictures are known: as if every picture were shown.
  i.reserved = !i.groupsTried && i.groupRoom(i.wanted, i.finisher || i.finisherExpected).worth;
  if (!i.reserved) return 0;
  const auto side = static_cast<uint64_t>(i.groupsSideBySide());
  const auto threads = static_cast<uint64_t>(i.groupCodecThreads());
  return side * (kGroupDecoderPictures + threads + kOwnHeldPerGroup) * decodedPictureBytes();
}

Status MediaFile::picture(int number, uint8_t* rows, size_t stride, size_t room) {
  // Groups decoded ahead serve fetchPicture alone.
  impl_->groups.reset();
  impl_->groupsTried = true;
  if (!rows) return fail("no such picture");
  const Result<const AVFrame*> shown = impl_->decode(number);
  if (!shown) return shown.failure();
  return impl_->render(**shown, rows, stride, room);
}

Result<std::unique_ptr<MediaPicture>> MediaFile::fetchPicture(int number,
                                                              std::shared_ptr<AheadTicket>* finished) {
  auto picture = std::make_unique<MediaPicture::Impl>();
  if (number >= 0 && number < impl_->pictures) {
    Impl::Ahead ahead = impl_->takeAhead(number);
    if (ahead.ticket && finished) {
      *finished = std::move(ahead.ticket);
      return std::unique_ptr<MediaPicture>();
    }
    picture->frame = std::move(ahead.frame);
  }
  if (!picture->frame) {
    const Result<const AVFrame*> decoded = impl_->decode(number);
    if (!decoded) return decoded.failure();
    const AVFrame* shown = *decoded;
    // A new reference to the decoder's buffers, which it never writes again once handed out.
    picture->frame.reset(av_frame_clone(shown));
    if (!picture->frame) return fail("no memory for the picture");
  }
  picture->displayWidth = impl_->displayWidth;
  picture->displayHeight = impl_->displayHeight;
  picture->rotation = impl_->rotation;
  picture->resizing = impl_->resizing;
  return std::make_unique<MediaPicture>(std::move(picture));
}

}  // namespace quillon::media
