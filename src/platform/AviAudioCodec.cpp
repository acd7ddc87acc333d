/*
 * Decodes the stored sound of an AVI stream to interleaved 8- or 16-bit PCM through FFmpeg. Each
 * convert call appends its bytes to a carry buffer, cuts packets out of it, by FFmpeg's parser or
 * by block size, and sends them to the decoder. The decoded frames pass through the mixer into a
 * fifo, from which the caller's buffer is filled. Carry, parser, decoder, mixer and fifo keep
 * their state between calls, so pieces must arrive in stream order.
 */
#include "platform/AviAudioCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Trace.h"
#include "platform/FfmpegInput.h"
#include "platform/OpenDecoder.h"
#include "platform/SoundMixer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace quillon {
namespace {

constexpr uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;
// Rates beyond any real sound card's mean a damaged header.
constexpr uint32_t kMaxRate = 768000;
constexpr uint16_t kMaxChannels = 64;

uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t getU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void putU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void putU32(uint8_t* p, uint32_t v) {
  putU16(p, v);
  putU16(p + 2, v >> 16);
}

/// WAVEFORMATEX fields, with WAVE_FORMAT_EXTENSIBLE resolved to the tag of its sub-format.
struct StoredFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t avgBytes = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  // A view into the bytes given to parse, not a copy: it may be read only while those live, as
  // open does.
  std::span<const uint8_t> extra;
};

// Reads as much as the record holds: 14 bytes end before the bit depth, 16 include it, 18 or more
// add a counted tail.
bool parse(std::span<const uint8_t> bytes, StoredFormat& f) {
  if (bytes.size() < 14) return false;
  f.tag = getU16(bytes.data());
  f.channels = getU16(bytes.data() + 2);
  f.rate = getU32(bytes.data() + 4);
  f.avgBytes = getU32(bytes.data() + 8);
  f.blockAlign = getU16(bytes.data() + 12);
  f.bits = bytes.size() >= 16 ? getU16(bytes.data() + 14) : 0;
  if (bytes.size() >= 18) {
    // The declared tail is cut to the bytes present: a 20-byte record that claims 22 extra bytes
    // yields 2.
    size_t cb = std::min<size_t>(getU16(bytes.data() + 16), bytes.size() - 18);
    f.extra = bytes.subspan(18, cb);
  }
  // The sub-format GUID's first two bytes are the classic tag.
  if (f.tag == kTagExtensible && f.extra.size() >= 22) f.tag = getU16(f.extra.data() + 6);
  return f.channels > 0 && f.channels <= kMaxChannels && f.rate > 0 && f.rate <= kMaxRate;
}

// One PCM or float tag covers several widths, so the bit depth picks the codec there; other tags
// go to FFmpeg's RIFF table. A 14-byte PCM record, whose depth reads as 0, gets AV_CODEC_ID_NONE.
AVCodecID codecFor(const StoredFormat& f) {
  if (f.tag == kTagPcm) {
    switch (f.bits) {
      case 8:
        return AV_CODEC_ID_PCM_U8;
      case 16:
        return AV_CODEC_ID_PCM_S16LE;
      case 24:
        return AV_CODEC_ID_PCM_S24LE;
      case 32:
        return AV_CODEC_ID_PCM_S32LE;
      default:
        return AV_CODEC_ID_NONE;
    }
  }
  if (f.tag == kTagFloat) {
    return f.bits == 64 ? AV_CODEC_ID_PCM_F64LE : f.bits == 32 ? AV_CODEC_ID_PCM_F32LE : AV_CODEC_ID_NONE;
  }
  const AVCodecTag* tables[] = {avformat_get_riff_audio_tags(), nullptr};
  return av_codec_get_id(tables, f.tag);
}

// Relies on FFmpeg numbering its PCM codecs in one block that ends before the first ADPCM id;
// A-law and mu-law lie inside it.
bool isPcmCodec(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

}  // namespace

Result<std::vector<uint8_t>> suggestPcmFormat(std::span<const uint8_t> storedFormat) {
  StoredFormat f;
  if (!parse(storedFormat, f)) return fail("");
  AVCodecID id = codecFor(f);
  if (id == AV_CODEC_ID_NONE || !avcodec_find_decoder(id)) {
    // A format FFmpeg has no name for is known by the number the file gives it.
    char tag[32];
    std::snprintf(tag, sizeof tag, "WAVE format 0x%04X", static_cast<unsigned>(f.tag));
    return fail(ffmpeg::noDecoderReason("sound", id != AV_CODEC_ID_NONE ? avcodec_get_name(id) : tag));
  }
  // Six channels of 16-bit sound at 48000 Hz become 2 channels, 4 bytes per frame and 192000 bytes
  // per second.
  uint16_t channels = std::min<uint16_t>(f.channels, 2);
  uint16_t bits = id == AV_CODEC_ID_PCM_U8 ? 8 : 16;
  uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
  std::vector<uint8_t> pcmFormat(18, 0);
  putU16(pcmFormat.data(), kTagPcm);
  putU16(pcmFormat.data() + 2, channels);
  putU32(pcmFormat.data() + 4, f.rate);
  putU32(pcmFormat.data() + 8, f.rate * blockAlign);
  putU16(pcmFormat.data() + 12, blockAlign);
  putU16(pcmFormat.data() + 14, bits);
  return pcmFormat;
}

struct AviAudioCodec::Impl {
  StoredFormat stored;
  StoredFormat pcm;
  AVSampleFormat pcmSampleFormat = AV_SAMPLE_FMT_S16;
  ffmpeg::CodecContextPtr codec;
  std::unique_ptr<AVCodecParserContext, decltype(&av_parser_close)> parser{nullptr, &av_parser_close};
  ffmpeg::PacketPtr packet = ffmpeg::makePacket();
  ffmpeg::FramePtr frame = ffmpeg::makeFrame();
  ffmpeg::SoundMixer mixer;
  /// Bytes of the stream not yet handed to the decoder (a block split between two pieces).
  std::vector<uint8_t> carry;
  /// Decoded PCM not yet handed out; `fifoStart` bytes of it are already gone.
  std::vector<uint8_t> fifo;
  size_t fifoStart = 0;

  Status open(std::span<const uint8_t> storedBytes, std::span<const uint8_t> pcmBytes) {
    if (!parse(storedBytes, stored) || !parse(pcmBytes, pcm) || pcm.tag != kTagPcm ||
        (pcm.bits != 8 && pcm.bits != 16) || pcm.channels > 2 || pcm.rate != stored.rate)
      return fail("no conversion between these sound formats");
    pcmSampleFormat = pcm.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    AVCodecID id = codecFor(stored);
    const AVCodec* decoder = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (!decoder) return fail("no decoder for sound format tag " + std::to_string(stored.tag));
    if (!packet || !frame) return outOfMemory();
    Result<ffmpeg::CodecContextPtr> decoderOpened =
        ffmpeg::openDecoder(*decoder,
                            {.extradata = stored.extra,
                             .configure =
                                 [this](AVCodecContext& c) {
                                   // Raw PCM and ADPCM blocks do not describe themselves, so the
                                   // decoder has to learn rate, channels, block size and depth
                                   // from the stored format.
                                   c.sample_rate = static_cast<int>(stored.rate);
                                   av_channel_layout_default(&c.ch_layout, stored.channels);
                                   c.block_align = stored.blockAlign;
                                   c.bit_rate = int64_t{stored.avgBytes} * 8;
                                   c.bits_per_coded_sample = stored.bits;
                                 }},
                            {.noMemory = "out of memory", .refused = [](const AVCodec& d, int status) {
                               return std::string(d.name) + ": " + ffmpeg::errorText(status);
                             }});
    if (!decoderOpened) return std::move(decoderOpened).failure();
    codec = std::move(decoderOpened).value();
    parser.reset(av_parser_init(id));
    // Without a parser, the block size is feed's only clue to where a packet ends. PCM may lack
    // it, as feed then counts in single bytes.
    if (!parser && !isPcmCodec(id) && stored.blockAlign == 0)
      return fail(std::string(decoder->name) + " needs its block size, and the format gives none");
    return {};
  }

  static Failure outOfMemory() { return fail("out of memory"); }

  // Asked for every frame, since a stream may change its sound format midway; a mixer that still
  // serves is kept.
  Status ensureResampler(const AVFrame* f) {
    if (mixer.serves(*f)) return {};
    const ffmpeg::SoundMixer::Made made =
        mixer.makeFor(*f, pcm.channels, pcmSampleFormat, static_cast<int>(pcm.rate));
    if (made == ffmpeg::SoundMixer::Made::Ready) return {};
    if (made == ffmpeg::SoundMixer::Made::NoMemory) return outOfMemory();
    return fail("no mix-down from the decoded sound");
  }

  // Takes frames until the decoder wants more input, appending each to the fifo as PCM. Decoder
  // errors are traced and reported as success, so a damaged block is passed over and the stream
  // goes on.
  Status drainDecoder() {
    for (;;) {
      int status = avcodec_receive_frame(codec.get(), frame.get());
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return {};
      if (status < 0) {
        trace("sound decoder: %s\n", ffmpeg::errorText(status).c_str());
        return {};
      }
      if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) {
        av_frame_unref(frame.get());
        continue;
      }
      if (Status ready = ensureResampler(frame.get()); !ready) return ready;
      // An upper bound that includes samples the resampler still holds from earlier frames; the
      // fifo grows by it and is cut back to what swr_convert really wrote.
      int room = swr_get_out_samples(mixer.get(), frame->nb_samples);
      size_t frameBytes = size_t{pcm.channels} * (pcm.bits / 8);
      if (room < 0) return outOfMemory();
      size_t old = fifo.size();
      fifo.resize(old + static_cast<size_t>(room) * frameBytes);
      // Taken after the resize, which may move the buffer.
      uint8_t* out = fifo.data() + old;
      int got = swr_convert(mixer.get(), &out, room, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
      fifo.resize(old + static_cast<size_t>(std::max(got, 0)) * frameBytes);
      av_frame_unref(frame.get());
    }
  }

  Status decode(const uint8_t* data, int size) {
    // The packet only borrows the bytes. Its pointer is cleared after the send, so that it keeps
    // no hold on carry, which feed erases from.
    packet->data = const_cast<uint8_t*>(data);
    packet->size = size;
    int status = avcodec_send_packet(codec.get(), packet.get());
    packet->data = nullptr;
    packet->size = 0;
    if (status < 0 && status != AVERROR(EAGAIN))
      trace("sound decoder: %s\n", ffmpeg::errorText(status).c_str());
    return drainDecoder();
  }

  Status feed(const uint8_t* data, size_t size) {
    carry.insert(carry.end(), data, data + size);
    // FFmpeg reads a little past the end of every input it is handed.
    carry.resize(carry.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    size_t have = carry.size() - AV_INPUT_BUFFER_PADDING_SIZE, used = 0;
    Status ok;
    if (parser) {
      while (ok && used < have) {
        uint8_t* out = nullptr;
        int outSize = 0;
        // The parser keeps unfinished frames itself, so bytes can be consumed without a packet
        // coming out. At most 1 MiB goes in at a time, which keeps the size within an int.
        int consumed = av_parser_parse2(parser.get(), codec.get(), &out, &outSize, carry.data() + used,
                                        static_cast<int>(std::min<size_t>(have - used, 1 << 20)),
                                        AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (consumed < 0) break;
        used += static_cast<size_t>(consumed);
        if (outSize > 0) ok = decode(out, outSize);
        // No progress at all would repeat forever.
        if (consumed == 0 && outSize == 0) break;
      }
    } else {
      // Block codecs decode one block per packet; PCM takes any number of whole blocks.
      size_t unit = std::max<size_t>(stored.blockAlign, 1);
      // For PCM, the largest multiple of the block size within 65536 bytes: for 6-byte blocks
      // 10922 × 6 = 65532.
      size_t step =
          isPcmCodec(codec->codec_id) ? std::max<size_t>(unit, (size_t{1} << 16) / unit * unit) : unit;
      // With 1024-byte blocks of a compressed codec and 2500 bytes at hand, two packets go out and
      // 452 bytes wait for the next piece.
      while (ok && have - used >= unit) {
        size_t n = std::min(step, (have - used) / unit * unit);
        ok = decode(carry.data() + used, static_cast<int>(n));
        used += n;
      }
    }
    // First the consumed bytes go, then the padding, so that the next piece joins directly on to
    // the unread rest. This runs after a failure too.
    carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(used));
    carry.resize(carry.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    return ok;
  }
};

AviAudioCodec::AviAudioCodec(AviPassKey, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AviAudioCodec::~AviAudioCodec() = default;

Result<std::unique_ptr<AviAudioCodec>> AviAudioCodec::open(std::span<const uint8_t> storedFormat,
                                                           std::span<const uint8_t> pcmFormat) {
  ffmpeg::quietLogs();
  auto impl = std::make_unique<Impl>();
  if (Status opened = impl->open(storedFormat, pcmFormat); !opened) return std::move(opened).failure();
  return std::make_unique<AviAudioCodec>(AviPassKey(), std::move(impl));
}

size_t AviAudioCodec::pcmBytesFor(size_t storedBytes) const {
  const Impl& i = *impl_;
  // A stream that states no byte rate, or a nominal one below any codec's, is taken to be as
  // dense as sound gets (4 kbit/s): its PCM then fits, and a claim of 1 byte per second does not
  // make us set aside hours of PCM for every block.
  constexpr double kDensestBytesPerSecond = 500;
  // 16000 bytes at 16000 bytes per second are 1 second; at 44100 Hz with the margin below that
  // makes 60484 frames, or 241936 bytes of 16-bit stereo.
  double seconds = static_cast<double>(storedBytes) /
                   std::max(static_cast<double>(i.stored.avgBytes), kDensestBytesPerSecond);
  size_t frameBytes = size_t{i.pcm.channels} * (i.pcm.bits / 8);
  // One codec frame of margin either way: what the piece before left over, and rounding.
  double frames = seconds * i.pcm.rate + 2 * 8192;
  // 0 stands for a size beyond reason; the margin keeps every other result above it.
  if (frames > 1e9) return 0;
  return static_cast<size_t>(frames) * frameBytes;
}

Status AviAudioCodec::convert(const uint8_t* stored, size_t storedBytes, uint8_t* pcm, size_t pcmCapacity,
                              size_t& pcmBytes) {
  Impl& i = *impl_;
  pcmBytes = 0;
  if (storedBytes > 0)
    if (Status fed = i.feed(stored, storedBytes); !fed) return fed;
  size_t frameBytes = size_t{i.pcm.channels} * (i.pcm.bits / 8);
  // Rounded down to whole sample frames: room for 10 bytes takes 8 of 16-bit stereo.
  size_t n = std::min(i.fifo.size() - i.fifoStart, pcmCapacity) / frameBytes * frameBytes;
  if (n > 0) std::memcpy(pcm, i.fifo.data() + i.fifoStart, n);
  i.fifoStart += n;
  // Space is reclaimed when everything is out or more than 1 MiB is spent, not at every call,
  // since erasing moves all the PCM that remains.
  if (i.fifoStart == i.fifo.size() || i.fifoStart > (size_t{1} << 20)) {
    i.fifo.erase(i.fifo.begin(), i.fifo.begin() + static_cast<std::ptrdiff_t>(i.fifoStart));
    i.fifoStart = 0;
  }
  pcmBytes = n;
  return {};
}

}  // namespace quillon
