/*
 * Plays one video track of a movie file: libavformat demuxes it, a pump decodes it forward, and
 * the frame due at a movie time is converted into a bottom-up 24-bit picture of the movie box.
 * MoviePictures answers empty edits with a black picture of its own and passes other times to a
 * PictureDecoder it opens on first need. The decoder seeks only when a time lies before the last
 * one asked, and converts only when the pump shows another frame. Stream stamps and movie times
 * run in different units, so they are rescaled or compared through their two time bases.
 */
#include "platform/QuickTimePicture.h"

#include <cstring>
#include <utility>

#include "platform/BgrScaler.h"
#include "platform/DecodePump.h"
#include "platform/FfmpegHandles.h"
#include "platform/FfmpegInput.h"
#include "platform/OpenDecoder.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace quillon::quicktime {
namespace {

using ffmpeg::errorText;
using ffmpeg::presentationTime;

}  // namespace

struct PictureDecoder::State {
  ffmpeg::FormatContextPtr format;
  ffmpeg::CodecContextPtr codec;
  ffmpeg::DecodePump pump;
  ffmpeg::BgrConverter converter;
  int streamIndex = -1;
  // The unit of the stream's time stamps; open replaces it with the track's own.
  AVRational streamBase{1, 1};
  // The unit of the times pictureAt is asked for; open replaces it with one over the movie's time
  // scale.
  AVRational movieBase{1, 600};
  PicturePlacement placement;

  // The movie time last asked for. At -1 a first request at zero or later decodes from the start
  // without a seek.
  int64_t lastTime = -1;

  // The box picture, made by the first render and written over by later ones, which is why a
  // caller's pointer to it lasts only until the next call.
  std::unique_ptr<PackedDib> picture;
  uint64_t renderedSerial = 0;  ///< the pump's shownCount when `picture` was made; 0 for none

  Status seekTo(int64_t movieTime);
  Status render(const AVFrame& frame);
};

// Rescales the movie time to stream units and moves the demuxer there: time 1200 at 600 units a
// second is stamp 60000 in a 1/30000 time base. It lands at or before the target where it can, and
// pictureAt then decodes forward to the exact picture.
Status PictureDecoder::State::seekTo(int64_t movieTime) {
  const int64_t target = av_rescale_q(movieTime, movieBase, streamBase);
  // The first try lands on a keyframe at or before the target; when there is none to be found, the
  // second accepts any frame.
  int status = av_seek_frame(format.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD);
  if (status < 0)
    status = av_seek_frame(format.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  if (status < 0) return fail("seeking back in the movie failed: " + errorText(status));
  // The codec still holds reference and delayed pictures from the old position, and the pump its
  // progress there. Both must start anew, or pictures from before the jump could be taken for the
  // ones after it.
  avcodec_flush_buffers(codec.get());
  pump.restart();
  return {};
}

// Converts the frame to the track's size inside the box. The placement must keep the track's
// rectangle within the box, because the row addresses are computed straight from it.
Status PictureDecoder::State::render(const AVFrame& frame) {
  const PicturePlacement& p = placement;
  if (frame.width <= 0 || frame.height <= 0 || frame.format < 0)
    return fail("the decoder gave a picture without size");
  // Clearing once is enough: the placement does not change after open, and later renders write the
  // same rectangle.
  if (!picture) {
    picture = PackedDib::createBuilt(p.boxWidth, p.boxHeight, 24);
    if (!picture) return fail("no memory for a picture of the movie box");
    // Black outside the track's rectangle, and in each row's padding.
    std::memset(picture->builtBits(), 0, picture->size() - BitmapInfoHeader::kSize);
  }
  if (!converter.prepare(frame, p.width, p.height))
    return fail("no conversion from the decoder's pixel format");
  // The DIB stores rows bottom-up: the track's top row goes to the last row of its rectangle,
  // and a negative step walks upwards from there.
  const size_t stride = PackedDib::rowStride(p.boxWidth, 24);
  // In a box 320 wide and 240 high with the track at left 5 and top 10, the stride is 960, the top
  // row is stored row 229, and the first byte is 960 × 229 + 15 = 219855.
  uint8_t* topRow = picture->builtBits() + stride * static_cast<size_t>(p.boxHeight - 1 - p.top) +
                    3 * static_cast<size_t>(p.left);
  if (!converter.copyTo(frame, p.width, p.height, topRow, -static_cast<ptrdiff_t>(stride)))
    return fail("converting the picture failed");
  return {};
}

// Public so that std::make_unique can call it, yet only members can name Key, and its explicit
// constructor keeps a bare {} from standing in for one. That leaves open as the way to make a
// decoder.
PictureDecoder::PictureDecoder(Key, std::unique_ptr<State> state) : state_(std::move(state)) {}
PictureDecoder::~PictureDecoder() = default;

// Each step needs the one before: the input gives the stream, the stream its decoder and time
// base, and the pump starts last. The state owns what has been opened so far, so an early return
// releases it.
Result<std::unique_ptr<PictureDecoder>> PictureDecoder::open(const std::string& path, uint32_t trackId,
                                                             uint32_t movieTimeScale,
                                                             const PicturePlacement& placement) {
  // The scale becomes the denominator of an AVRational, which is an int and must not be zero.
  if (movieTimeScale == 0 || movieTimeScale > INT32_MAX)
    return fail("movie time scale " + std::to_string(movieTimeScale) + " is out of range");
  auto state = std::make_unique<State>();
  state->placement = placement;
  state->movieBase = AVRational{1, static_cast<int>(movieTimeScale)};
  if (placement.boxWidth <= 0 || placement.boxHeight <= 0 || placement.width <= 0 || placement.height <= 0)
    return fail("the movie has no picture area");
  Result<ffmpeg::FormatContextPtr> opened = ffmpeg::openInput(path, "mov", -1);
  if (!opened) return fail(opened.reason());
  state->format = std::move(opened).value();
  AVFormatContext* format = state->format.get();
  // Takes the first video stream whose id is the track's. Every other stream is discarded, a
  // second match included, so the demuxer need not hand out packets nobody decodes.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    AVStream* stream = format->streams[i];
    const bool ours = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                      static_cast<uint32_t>(stream->id) == trackId && state->streamIndex < 0;
    if (ours) state->streamIndex = static_cast<int>(i);
    stream->discard = ours ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  if (state->streamIndex < 0) return fail("track " + std::to_string(trackId) + " has no video stream");
  AVStream* stream = format->streams[state->streamIndex];
  state->streamBase = stream->time_base;
  if (state->streamBase.num <= 0 || state->streamBase.den <= 0)
    return fail("track " + std::to_string(trackId) + " has no time base");
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) return fail(ffmpeg::noDecoderReason("video", *stream->codecpar));
  Result<ffmpeg::CodecContextPtr> decoderOpened = ffmpeg::openDecoder(
      *decoder,
      {.parameters = stream->codecpar,
       .packetTimeBase = stream->time_base,
       .threads = ffmpeg::DecoderThreads::ByPictureSize,
       .configure =
           [](AVCodecContext& c) {
             if (ffmpeg::mayLeavePicturesUnwritten(c)) ffmpeg::emptyEveryBuffer(c);
           }},
      {.noMemory = "no memory for the decoder", .refused = [](const AVCodec& codec, int status) {
         return std::string("the ") + codec.name + " decoder cannot start: " + errorText(status);
       }});
  // Passed on unchanged, as openDecoder already speaks in the words given above.
  if (!decoderOpened) return std::move(decoderOpened).failure();
  state->codec = std::move(decoderOpened).value();
  // An unstamped stream advances one tick per picture.
  const Status pumpReady = state->pump.start({.streamIndex = state->streamIndex,
                                              .firstStamp = 0,
                                              .stampStep = 1,
                                              .decodeFailed = "decoding the picture failed: ",
                                              .packetRefused = "a sample could not be decoded: "});
  if (!pumpReady) return fail(pumpReady.reason());
  return std::make_unique<PictureDecoder>(Key{}, std::move(state));
}

// Reads the size of libavformat's index for the stream, so no picture is decoded to get it.
int64_t PictureDecoder::sampleCount() const {
  const State& s = *state_;
  return avformat_index_get_entries_count(s.format->streams[s.streamIndex]);
}

Result<const PackedDib*> PictureDecoder::pictureAt(int64_t movieTime) {
  State& s = *state_;
  // An equal or later time goes on from the current position; only a step back costs a seek.
  if (movieTime < s.lastTime)
    if (Status sought = s.seekTo(movieTime); !sought) return std::move(sought).failure();
  // Set only after a seek has worked: had it failed, the same request would have to seek again.
  s.lastTime = movieTime;

  auto presentedBy = [&](const AVFrame& frame) {
    // Compares across the two time bases without rounding either. Stamp 3003 in 1/30000 s is
    // 0.1001 s, so it is not yet presented at movie time 60 of 600 (0.1 s), but is at 61.
    return av_compare_ts(presentationTime(frame), s.streamBase, movieTime, s.movieBase) <= 0;
  };
  // An edit that starts inside a sample shows the stream's first picture until the next one.
  const Result<const AVFrame*> shownOrWhy = s.pump.shownAt(*s.format, *s.codec, presentedBy);
  // An empty reason means that no picture was found, not that decoding failed, so it gets words
  // here.
  if (!shownOrWhy)
    return fail(shownOrWhy.reason().empty() ? "the movie has no picture at this time" : shownOrWhy.reason());
  const AVFrame* shown = *shownOrWhy;
  // The same count means the same frame, already in the box. The serial is zeroed before rendering
  // so that a conversion failing halfway is not taken for a finished picture by the next call.
  if (s.renderedSerial != s.pump.shownCount()) {
    s.renderedSerial = 0;
    if (Status rendered = s.render(*shown); !rendered) return std::move(rendered).failure();
    s.renderedSerial = s.pump.shownCount();
  }
  return static_cast<const PackedDib*>(s.picture.get());
}

MoviePictures::MoviePictures(const Movie& movie) : movie_(movie) {}
MoviePictures::~MoviePictures() = default;

// Tries once and keeps either the decoder or the reason, so a file that fails is not opened again
// for each picture. Callers must have checked that there is a video track, which is dereferenced
// here.
Status MoviePictures::openDecoder() {
  if (!decoder_ && !decoderFailure_) {
    Result<std::unique_ptr<PictureDecoder>> opened = PictureDecoder::open(
        movie_.path(), movie_.videoTrack()->trackId, movie_.timeScale(), movie_.placement());
    if (opened)
      decoder_ = std::move(opened).value();
    else
      decoderFailure_ = std::move(opened).failure();
  }
  // Copied rather than moved out, so that the reason is still there for the next call.
  if (decoderFailure_) return *decoderFailure_;
  return {};
}

// Kept apart from the decoder's picture, whose contents must survive an empty edit because its
// serial may let it be returned again without rendering.
Result<const PackedDib*> MoviePictures::blankPicture() {
  if (!blank_) {
    blank_ = PackedDib::createBuilt(movie_.placement().boxWidth, movie_.placement().boxHeight, 24);
    if (!blank_) return fail("no memory for a picture of the movie box");
    std::memset(blank_->builtBits(), 0, blank_->size() - BitmapInfoHeader::kSize);
  }
  return static_cast<const PackedDib*>(blank_.get());
}

Result<const PackedDib*> MoviePictures::pictureAt(int64_t time) {
  if (!movie_.videoTrack()) return fail("the movie has no enabled video track");
  // Asked before the decoder is opened, so empty edits show black even in a movie whose track
  // cannot be decoded, and the decoder's position stays where it was.
  if (movie_.inEmptyEdit(time)) return blankPicture();
  if (Status opened = openDecoder(); !opened) return std::move(opened).failure();
  return decoder_->pictureAt(time);
}

// The count comes from the opened input, so a track that has no decoder fails here too, with the
// decoder's reason.
Status MoviePictures::hasVideoSamples() {
  if (!movie_.videoTrack()) return fail("the movie has no enabled video track");
  if (Status opened = openDecoder(); !opened) return opened;
  if (decoder_->sampleCount() > 0) return {};
  return fail("the video track holds no samples");
}

}  // namespace quillon::quicktime
