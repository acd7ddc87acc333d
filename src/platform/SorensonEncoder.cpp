#include "platform/SorensonEncoder.h"

#include <algorithm>

#include "platform/FfmpegHandles.h"

namespace quillon {

struct SorensonEncoder::State {
  ffmpeg::CodecContextPtr codec;
  ffmpeg::SwsContextPtr scaler;
  ffmpeg::FramePtr picture;
  ffmpeg::PacketPtr packet;
  int width = 0, height = 0, quantiser = 0;
  int64_t next = 0;  ///< pictures handed out, repeats included: the temporal reference
};

namespace {

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

/// Appends bits most significant first, for the few headers written here.
class BitWriter {
 public:
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
      used_ = (used_ + 1) % 8;
    }
  }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

}  // namespace

int SorensonEncoder::quantiserFor(unsigned quality) {
  const unsigned q = std::clamp(quality, 25u, 100u);
  // 75 steps of quality over 30 of quantiser, rounded to the nearest.
  return 31 - static_cast<int>(((q - 25) * 30 + 37) / 75);
}

SorensonEncoder::SorensonEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
SorensonEncoder::~SorensonEncoder() = default;

std::unique_ptr<SorensonEncoder> SorensonEncoder::open(int width, int height, unsigned frameRate,
                                                       unsigned quality, std::string& error) {
  if (width < 1 || height < 1 || width > 65535 || height > 65535 || frameRate == 0) {
    error = "the picture size " + std::to_string(width) + " x " + std::to_string(height) +
            " cannot be a Sorenson H.263 stream";
    return nullptr;
  }
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
  if (!codec) {
    error = "libavcodec has no Sorenson H.263 encoder";
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->width = width;
  state->height = height;
  state->quantiser = quantiserFor(quality);
  state->codec.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = state->codec.get();
  if (!c) {
    error = "out of memory for the video encoder";
    return nullptr;
  }
  c->width = width;
  c->height = height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, static_cast<int>(frameRate)};
  c->framerate = AVRational{static_cast<int>(frameRate), 1};
  c->gop_size = static_cast<int>(frameRate * kKeyframeSeconds);
  c->max_b_frames = 0;
  // One thread: the bytes must not depend on how the encoder shares out its slices.
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_QSCALE;
  c->global_quality = FF_QP2LAMBDA * state->quantiser;
  c->qmin = 1;
  c->qmax = 31;
  if (const int status = avcodec_open2(c, codec, nullptr); status < 0) {
    error = "the video encoder would not open (" + errorText(status) + ")";
    return nullptr;
  }
  state->picture = ffmpeg::makeFrame();
  state->packet = ffmpeg::makePacket();
  if (!state->picture || !state->packet) {
    error = "out of memory for the video encoder";
    return nullptr;
  }
  state->picture->format = AV_PIX_FMT_YUV420P;
  state->picture->width = width;
  state->picture->height = height;
  if (const int status = av_frame_get_buffer(state->picture.get(), 64); status < 0) {
    error = "out of memory for a " + std::to_string(width) + " x " + std::to_string(height) + " picture";
    return nullptr;
  }
  // Studio-range BT.601, which Sorenson H.263 decoders assume; chroma is averaged over each
  // 2 x 2 block (the last column or row alone at odd sizes). Chroma is read at full width and
  // filtered down: libswscale's half-width reader takes pixel pairs, and at an odd width the last
  // pair reaches past the row into bytes that are no part of the picture.
  state->scaler.reset(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
  if (!state->scaler) {
    error = "libswscale has no conversion to the video's colours";
    return nullptr;
  }
  return std::unique_ptr<SorensonEncoder>(new SorensonEncoder(std::move(state)));
}

bool SorensonEncoder::encode(const uint8_t* pixels, int stride, std::vector<uint8_t>& out, std::string& error) {
  State& s = *state_;
  AVFrame* picture = s.picture.get();
  if (const int status = av_frame_make_writable(picture); status < 0) {
    error = "the video encoder kept its picture (" + errorText(status) + ")";
    return false;
  }
  // Bottom-up rows: start at the last and step back.
  const uint8_t* top = pixels + static_cast<ptrdiff_t>(stride) * (s.height - 1);
  const int negative = -stride;
  sws_scale(s.scaler.get(), &top, &negative, 0, s.height, picture->data, picture->linesize);
  picture->pts = s.next;
  picture->quality = s.codec->global_quality;
  if (const int status = avcodec_send_frame(s.codec.get(), picture); status < 0) {
    error = "the video encoder refused picture " + std::to_string(s.next) + " (" + errorText(status) + ")";
    return false;
  }
  const int status = avcodec_receive_packet(s.codec.get(), s.packet.get());
  if (status < 0) {
    error = "the video encoder gave nothing for picture " + std::to_string(s.next) + " (" + errorText(status) + ")";
    return false;
  }
  out.assign(s.packet->data, s.packet->data + s.packet->size);
  av_packet_unref(s.packet.get());
  ++s.next;
  return true;
}

std::vector<uint8_t> SorensonEncoder::repeat() {
  // The Sorenson H.263 picture header as the SWF file format documents it, then one "not
  // coded" bit per macroblock.
  const State& s = *state_;
  BitWriter bits;
  bits.put(1, 17);  // picture start code
  bits.put(0, 5);   // version
  bits.put(static_cast<uint32_t>(s.next & 0xFF), 8);
  const bool wide = s.width > 255 || s.height > 255;
  bits.put(wide ? 1 : 0, 3);  // a custom size in 8 or 16 bits
  bits.put(static_cast<uint32_t>(s.width), wide ? 16 : 8);
  bits.put(static_cast<uint32_t>(s.height), wide ? 16 : 8);
  bits.put(1, 2);  // inter picture
  bits.put(0, 1);  // no deblocking
  bits.put(static_cast<uint32_t>(s.quantiser), 5);
  bits.put(0, 1);  // no extra information
  const int64_t macroblocks = static_cast<int64_t>((s.width + 15) / 16) * ((s.height + 15) / 16);
  for (int64_t i = 0; i < macroblocks; ++i) bits.put(1, 1);
  ++state_->next;
  return bits.take();
}

}  // namespace quillon
