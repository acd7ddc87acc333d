#include "platform/DecodePump.h"

#include <cstring>

#include "base/Checked.h"
#include "platform/FfmpegInput.h"

namespace quillon::ffmpeg {
namespace {

constexpr int64_t kLeastThreadedPixels = 1280 * 720;
constexpr int kThreadsOfLargePictures = 8;

/// libavcodec's own buffers, emptied before every picture: see emptyEveryBuffer. Each call
/// empties only the buffer it was given, so this is safe from every frame thread at once.
int emptiedBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
  const int status = avcodec_default_get_buffer2(codec, frame, flags);
  if (status < 0) return status;
  for (AVBufferRef* buffer : frame->buf)
    if (buffer) std::memset(buffer->data, 0, buffer->size);
  return 0;
}

}  // namespace

int decoderThreadsFor(int width, int height) {
  return int64_t{width} * height >= kLeastThreadedPixels ? kThreadsOfLargePictures : 1;
}

void setDecoderThreads(AVCodecContext& codec, int width, int height) {
  codec.thread_count = decoderThreadsFor(width, height);
  if (codec.thread_count > 1) codec.thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
}

bool mayLeavePicturesUnwritten(const AVCodecContext& codec) {
  // H.264's concealment and VP9's and AV1's whole-picture failures leave nothing unwritten.
  return codec.thread_count > 1 && codec.codec_id == AV_CODEC_ID_HEVC;
}

void emptyEveryBuffer(AVCodecContext& codec) { codec.get_buffer2 = emptiedBuffer; }

int64_t presentationTime(const AVFrame& frame) {
  return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

Status DecodePump::start(const DecodePumpSettings& settings) {
  settings_ = settings;
  packet_ = makePacket();
  shown_ = makeFrame();
  next_ = makeFrame();
  restart();
  if (!packet_ || !shown_ || !next_) return fail("no memory for the decoder");
  return {};
}

void DecodePump::restart() {
  // shownCount_ is left alone, so a count a caller noted before a seek never comes up again
  // afterwards.
  haveShown_ = haveNext_ = false;
  inputDrained_ = decoderDrained_ = false;
  lastPresented_ = AV_NOPTS_VALUE;
}

Result<bool> DecodePump::decodeNext(AVFormatContext& format, AVCodecContext& codec, AVFrame& frame) {
  while (!decoderDrained_) {
    int status = avcodec_receive_frame(&codec, &frame);
    if (status == 0) {
      // A stream without timestamps still advances, one step per picture.
      if (settings_.countPictures || presentationTime(frame) == AV_NOPTS_VALUE)
        frame.best_effort_timestamp = lastPresented_ == AV_NOPTS_VALUE
                                          ? settings_.firstStamp
                                          : saturatedAdd(lastPresented_, settings_.stampStep);
      lastPresented_ = presentationTime(frame);
      return true;
    }
    if (status == AVERROR_EOF) {
      decoderDrained_ = true;
      break;
    }
    if (status != AVERROR(EAGAIN)) return fail(settings_.decodeFailed + errorText(status));
    if (inputDrained_) {
      decoderDrained_ = true;
      break;
    }
    status = av_read_frame(&format, packet_.get());
    if (status < 0) {
      inputDrained_ = true;
      if (avcodec_send_packet(&codec, nullptr) < 0) decoderDrained_ = true;
      continue;
    }
    if (packet_->stream_index == settings_.streamIndex) {
      // A damaged packet is skipped, as a player would; the pictures around it still come out.
      status =
          shortOfAPicture(codec, *packet_) ? AVERROR_INVALIDDATA : avcodec_send_packet(&codec, packet_.get());
      if (status < 0 && status != AVERROR(EAGAIN) && status != AVERROR_EOF)
        refusal_ = settings_.packetRefused + errorText(status);
    }
    av_packet_unref(packet_.get());
  }
  return false;
}

}  // namespace quillon::ffmpeg
