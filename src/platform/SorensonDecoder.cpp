/*
 * Decodes Sorenson H.263 frames with libavcodec and converts them to 32-bit pixels with
 * libswscale. Each decode sends one packet, expects its picture back at once, and converts it into
 * a buffer that is kept between frames and grows when a larger picture comes. The size is recorded
 * last, so it describes the pixels held, and 0 × 0 stands for no picture. isKeyframe reads the
 * header bits itself and needs no open decoder, so a caller can look for a frame to start from.
 */
#include "platform/SorensonDecoder.h"

#include <cstring>

#include "platform/FfmpegHandles.h"
#include "platform/OpenDecoder.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace quillon {

// Memory from av_malloc has to go back through av_free; it may be aligned in a way that delete or
// free cannot undo.
struct AvFreer {
  void operator()(uint8_t* p) const { av_free(p); }
};

struct SorensonDecoder::State {
  ffmpeg::CodecContextPtr codec;
  ffmpeg::FramePtr frame;
  ffmpeg::PacketPtr packet;
  SwsContext* scaler = nullptr;  // cached by sws_getCachedContext; freed in the destructor
  std::unique_ptr<uint8_t, AvFreer> pixels;
  // Bytes allocated at pixels, which may be more than the present picture needs.
  size_t capacity = 0;
  int width = 0, height = 0, stride = 0;

  // sws_freeContext accepts null, so a state dropped before its first picture needs no check.
  ~State() { sws_freeContext(scaler); }
};

namespace {

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

/// Reads bits most significant first; past the end it reads zeros and says so.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> data) : data_(data) {}
  // Takes up to 32 bits; beyond that the first ones would be shifted out. From the byte 0xA5
  // (10100101), get(3) gives 101, or 5, and get(5) then gives 00101, also 5.
  uint32_t get(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++bit_) {
      const size_t byte = bit_ / 8;
      if (byte >= data_.size()) {
        short_ = true;
        value <<= 1;
        continue;
      }
      value = (value << 1) | ((data_[byte] >> (7 - bit_ % 8)) & 1u);
    }
    return value;
  }
  // The flag is never cleared, so one check after the last read covers all of them.
  [[nodiscard]] bool ok() const { return !short_; }

 private:
  std::span<const uint8_t> data_;
  size_t bit_ = 0;
  bool short_ = false;
};

}  // namespace

SorensonDecoder::SorensonDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
SorensonDecoder::~SorensonDecoder() = default;

Result<std::unique_ptr<SorensonDecoder>> SorensonDecoder::open() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLV1);
  if (!codec) return fail("libavcodec has no Sorenson H.263 decoder");
  auto state = std::make_unique<State>();
  constexpr const char* kNoMemory = "out of memory for the video decoder";
  state->frame = ffmpeg::makeFrame();
  state->packet = ffmpeg::makePacket();
  if (!state->frame || !state->packet) return fail(kNoMemory);
  // The setup keeps its default of one thread: frame threads would hold pictures back, while
  // decode expects each one right after its packet.
  Result<ffmpeg::CodecContextPtr> decoderOpened =
      ffmpeg::openDecoder(*codec, {.configure = [](AVCodecContext& c) { c.max_pixels = kMaxPixels; }},
                          {.noMemory = kNoMemory, .refused = [](const AVCodec&, int status) {
                             return "the video decoder would not open (" + errorText(status) + ")";
                           }});
  if (!decoderOpened) return std::move(decoderOpened).failure();
  state->codec = std::move(decoderOpened).value();
  return std::unique_ptr<SorensonDecoder>(new SorensonDecoder(std::move(state)));
}

// Walks the header up to the picture type. The fields before the size take 17 + 5 + 8 + 3 = 33
// bits; an 8-bit width and height add 16, so the type ends at bit 51 and seven bytes are needed. A
// fixed size adds none, and five bytes do.
bool SorensonDecoder::isKeyframe(std::span<const uint8_t> data) {
  BitReader bits(data);
  if (bits.get(17) != 1) return false;  // picture start code
  if (bits.get(5) > 1) return false;    // version
  bits.get(8);                          // temporal reference
  switch (bits.get(3)) {
    case 0:
      bits.get(16);
      break;
    case 1:
      bits.get(32);
      break;
    case 7:
      return false;
    default:
      break;  // one of the fixed sizes
  }
  // Type 0 is a picture coded on its own. Reads past the end also give zeros, so without ok() a
  // frame cut short would pass for a keyframe.
  return bits.get(2) == 0 && bits.ok();
}

Status SorensonDecoder::decode(std::span<const uint8_t> data) {
  State& s = *state_;
  // av_new_packet takes the size as an int and adds the padding to it, so the sum must fit.
  if (data.empty() || data.size() > static_cast<size_t>(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
    return fail("a video frame holds no picture");
  // av_new_packet zeroes the padding the bitstream reader may look into.
  AVPacket* packet = s.packet.get();
  if (av_new_packet(packet, static_cast<int>(data.size())) < 0)
    return fail("out of memory for a video frame");
  std::memcpy(packet->data, data.data(), data.size());
  int status = avcodec_send_packet(s.codec.get(), packet);
  // The decoder keeps its own reference to what it needs; releasing ours here, before the status
  // is looked at, leaves the packet empty for the next frame on failure too.
  av_packet_unref(packet);
  if (status >= 0) status = avcodec_receive_frame(s.codec.get(), s.frame.get());
  if (status < 0) return fail("a video frame does not decode (" + errorText(status) + ")");
  const AVFrame* f = s.frame.get();
  const int w = f->width, h = f->height;
  // Multiplied in 64 bits, since a product such as 65536 × 65536 does not fit an int. A picture of
  // 8192 × 8192 is exactly at the limit and passes.
  if (w <= 0 || h <= 0 || int64_t{w} * h > kMaxPixels) {
    av_frame_unref(s.frame.get());
    return fail("a video frame has no picture size");
  }
  // Input and output sizes are equal, so only the pixel format changes. The call returns the same
  // context while the parameters stay the same and otherwise frees it, so the result must replace
  // the old pointer even when it is null.
  s.scaler =
      sws_getCachedContext(s.scaler, w, h, static_cast<AVPixelFormat>(f->format), w, h, AV_PIX_FMT_BGRA,
                           SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (!s.scaler) {
    av_frame_unref(s.frame.get());
    return fail("libswscale cannot convert the video's colours");
  }
  // Rows 64-byte aligned, as libswscale's vector code writes them fastest, with a spare row
  // for the vector stores that run past a row's end.
  const int stride = (w * 4 + 63) / 64 * 64;
  const size_t need = static_cast<size_t>(stride) * (static_cast<size_t>(h) + 1);
  if (need > s.capacity) {
    s.pixels.reset(static_cast<uint8_t*>(av_malloc(need)));
    s.capacity = s.pixels ? need : 0;
    if (!s.pixels) {
      av_frame_unref(s.frame.get());
      // The old buffer went with the reset above, so the old size must not go on describing it.
      s.width = s.height = 0;
      return fail("out of memory for a " + std::to_string(w) + " x " + std::to_string(h) + " picture");
    }
  }
  uint8_t* planes[4] = {s.pixels.get(), nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  sws_scale(s.scaler, f->data, f->linesize, 0, h, planes, strides);
  av_frame_unref(s.frame.get());
  s.width = w;
  s.height = h;
  s.stride = stride;
  return {};
}

// Drops the reference pictures, so the next frame decoded should be a keyframe. The pixel buffer
// and its capacity stay for reuse; only the size says that no picture is held.
void SorensonDecoder::restart() {
  avcodec_flush_buffers(state_->codec.get());
  state_->width = state_->height = 0;
}

int SorensonDecoder::width() const { return state_->width; }
int SorensonDecoder::height() const { return state_->height; }
// Null until a first buffer is made. After restart it still points at the old bytes, so look at
// the size before reading.
const uint8_t* SorensonDecoder::pixels() const { return state_->pixels.get(); }
int SorensonDecoder::stride() const { return state_->stride; }

}  // namespace quillon
