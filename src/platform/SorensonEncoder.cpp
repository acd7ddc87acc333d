#include "platform/SorensonEncoder.h"

#include <algorithm>

#include "platform/FfmpegHandles.h"
#include "platform/FfmpegInput.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace quillon {

struct SorensonPicture::State {
  ffmpeg::FramePtr frame;  // YUV 4:2:0 at the picture's size
};

struct SorensonConverter::State {
  ffmpeg::SwsContextPtr scaler;
  int width = 0, height = 0;
  int lumaStride = 0, chromaStride = 0;
  /// The pictures' memory, reused: a fresh mapping for every picture costs more in page faults
  /// than converting it. Freed once the last picture made from it is gone.
  AVBufferPool* buffers = nullptr;
  ~State() { av_buffer_pool_uninit(&buffers); }
};

struct SorensonEncoder::State {
  ffmpeg::CodecContextPtr codec;
  ffmpeg::FramePtr input;  // a reference to the picture handed in, with this stream's numbering
  ffmpeg::PacketPtr packet;
  unsigned frameRate = 0;
  int64_t coded = 0;  ///< pictures this encoder has coded: the first is the keyframe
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

/// The temporal reference of picture `number`: in units of 1/30 s, as libavcodec writes it.
uint32_t temporalReference(uint32_t number, unsigned frameRate) {
  return static_cast<uint32_t>(uint64_t{number} * 30 / std::max(frameRate, 1u)) & 0xFF;
}

/// The temporal reference is bits 22 to 29 of a picture, after the start code and the version.
void setTemporalReference(std::vector<uint8_t>& picture, uint32_t reference) {
  if (picture.size() < 4) return;
  picture[2] = static_cast<uint8_t>((picture[2] & 0xFC) | (reference >> 6));
  picture[3] = static_cast<uint8_t>((picture[3] & 0x03) | ((reference & 0x3F) << 2));
}

}  // namespace

SorensonPicture::SorensonPicture(std::unique_ptr<State> state) : state_(std::move(state)) {}
SorensonPicture::~SorensonPicture() = default;

SorensonConverter::SorensonConverter(std::unique_ptr<State> state) : state_(std::move(state)) {}
SorensonConverter::~SorensonConverter() = default;

Result<std::unique_ptr<SorensonConverter>> SorensonConverter::open(int width, int height) {
  auto state = std::make_unique<State>();
  state->width = width;
  state->height = height;
  // Studio-range BT.601, which Sorenson H.263 decoders assume; chroma is averaged over each
  // 2 x 2 block (the last column or row alone at odd sizes). Chroma is read at full width and
  // filtered down: libswscale's half-width reader takes pixel pairs, and at an odd width the last
  // pair reaches past the row into bytes that are no part of the picture.
  state->scaler.reset(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INP,
                                     nullptr, nullptr, nullptr));
  if (!state->scaler) return fail("libswscale has no conversion to the video's colours");
  // Rows 64-byte aligned, as libswscale and libavcodec read and write them fastest, and a spare
  // 64-byte block after the last plane for vector loads that run past a row's end.
  state->lumaStride = (width + 63) / 64 * 64;
  state->chromaStride = ((width + 1) / 2 + 63) / 64 * 64;
  const size_t bytes = static_cast<size_t>(state->lumaStride) * static_cast<size_t>(height) +
                       2 * static_cast<size_t>(state->chromaStride) * static_cast<size_t>((height + 1) / 2) +
                       64;
  state->buffers = av_buffer_pool_init(bytes, nullptr);
  if (!state->buffers) return fail("out of memory for the video's pictures");
  return std::unique_ptr<SorensonConverter>(new SorensonConverter(std::move(state)));
}

Result<std::unique_ptr<SorensonPicture>> SorensonConverter::convert(const uint8_t* pixels, int stride) {
  const State& s = *state_;
  auto picture = std::make_unique<SorensonPicture::State>();
  picture->frame = ffmpeg::makeFrame();
  AVFrame* frame = picture->frame.get();
  if (frame) frame->buf[0] = av_buffer_pool_get(s.buffers);
  if (!frame || !frame->buf[0])
    return fail("out of memory for a " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                " picture");
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = s.width;
  frame->height = s.height;
  frame->data[0] = frame->buf[0]->data;
  frame->data[1] = frame->data[0] + static_cast<ptrdiff_t>(s.lumaStride) * s.height;
  frame->data[2] = frame->data[1] + static_cast<ptrdiff_t>(s.chromaStride) * ((s.height + 1) / 2);
  frame->linesize[0] = s.lumaStride;
  frame->linesize[1] = frame->linesize[2] = s.chromaStride;
  // Bottom-up rows: start at the last and step back.
  const uint8_t* top = pixels + static_cast<ptrdiff_t>(stride) * (s.height - 1);
  const int negative = -stride;
  sws_scale(s.scaler.get(), &top, &negative, 0, s.height, frame->data, frame->linesize);
  return std::unique_ptr<SorensonPicture>(new SorensonPicture(std::move(picture)));
}

int SorensonEncoder::quantiserFor(unsigned quality) {
  const unsigned q = std::clamp(quality, 25u, 100u);
  // 75 steps of quality over 30 of quantiser, rounded to the nearest.
  return 31 - static_cast<int>(((q - 25) * 30 + 37) / 75);
}

SorensonEncoder::SorensonEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
SorensonEncoder::~SorensonEncoder() = default;

Result<std::unique_ptr<SorensonEncoder>> SorensonEncoder::open(int width, int height, unsigned frameRate,
                                                               unsigned quality) {
  if (width < 1 || height < 1 || width > 65535 || height > 65535 || frameRate == 0)
    return fail("the picture size " + std::to_string(width) + " x " + std::to_string(height) +
                " cannot be a Sorenson H.263 stream");
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
  if (!codec) return fail("libavcodec has no Sorenson H.263 encoder");
  auto state = std::make_unique<State>();
  state->frameRate = frameRate;
  state->codec.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = state->codec.get();
  if (!c) return fail("out of memory for the video encoder");
  c->width = width;
  c->height = height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, static_cast<int>(frameRate)};
  c->framerate = AVRational{static_cast<int>(frameRate), 1};
  // The caller cuts the stream into keyframe intervals, one encoder each: this one never starts
  // another keyframe, by count or on a change of scene, so where they fall never depends on
  // the pictures.
  c->gop_size = std::numeric_limits<int>::max();
  av_opt_set_int(c, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
  c->max_b_frames = 0;
  // One thread: the bytes must not depend on how the encoder shares out its slices.
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_QSCALE;
  c->global_quality = FF_QP2LAMBDA * quantiserFor(quality);
  c->qmin = 1;
  c->qmax = 31;
  // A still or an animation opens no FFmpeg input, which would have taken the library's log
  // off the terminal; the encoder's own notes (the keyframe interval it caps) go to the trace.
  ffmpeg::quietLogs();
  if (const int status = avcodec_open2(c, codec, nullptr); status < 0)
    return fail("the video encoder would not open (" + errorText(status) + ")");
  state->input = ffmpeg::makeFrame();
  state->packet = ffmpeg::makePacket();
  if (!state->input || !state->packet) return fail("out of memory for the video encoder");
  return std::unique_ptr<SorensonEncoder>(new SorensonEncoder(std::move(state)));
}

Status SorensonEncoder::encode(const SorensonPicture& picture, uint32_t number, std::vector<uint8_t>& out) {
  State& s = *state_;
  AVFrame* input = s.input.get();
  if (const int status = av_frame_ref(input, picture.state_->frame.get()); status < 0)
    return fail("out of memory for picture " + std::to_string(number) + " (" + errorText(status) + ")");
  input->pts = s.coded;
  input->quality = s.codec->global_quality;
  input->pict_type = s.coded == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  int status = avcodec_send_frame(s.codec.get(), input);
  av_frame_unref(input);
  if (status < 0)
    return fail("the video encoder refused picture " + std::to_string(number) + " (" + errorText(status) +
                ")");
  status = avcodec_receive_packet(s.codec.get(), s.packet.get());
  if (status < 0)
    return fail("the video encoder gave nothing for picture " + std::to_string(number) + " (" +
                errorText(status) + ")");
  out.assign(s.packet->data, s.packet->data + s.packet->size);
  av_packet_unref(s.packet.get());
  // The encoder counts its own pictures; the stream counts from its first.
  setTemporalReference(out, temporalReference(number, s.frameRate));
  ++s.coded;
  return {};
}

std::vector<uint8_t> SorensonEncoder::repeat(int width, int height, unsigned frameRate, unsigned quality,
                                             uint32_t number) {
  // The Sorenson H.263 picture header as the SWF file format documents it, then one "not
  // coded" bit per macroblock.
  BitWriter bits;
  bits.put(1, 17);  // picture start code
  bits.put(0, 5);   // version
  bits.put(temporalReference(number, frameRate), 8);
  const bool wide = width > 255 || height > 255;
  bits.put(wide ? 1 : 0, 3);  // a custom size in 8 or 16 bits
  bits.put(static_cast<uint32_t>(width), wide ? 16 : 8);
  bits.put(static_cast<uint32_t>(height), wide ? 16 : 8);
  bits.put(1, 2);  // inter picture
  bits.put(0, 1);  // no deblocking
  bits.put(static_cast<uint32_t>(quantiserFor(quality)), 5);
  bits.put(0, 1);  // no extra information
  const int64_t macroblocks = static_cast<int64_t>((width + 15) / 16) * ((height + 15) / 16);
  for (int64_t i = 0; i < macroblocks; ++i) bits.put(1, 1);
  return bits.take();
}

}  // namespace quillon
