#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Checked.h"
#include "base/Limits.h"
#include "base/PackedDib.h"
#include "base/Trace.h"
#include "platform/AviFile.h"
#include "platform/BgrScaler.h"
#include "platform/FfmpegInput.h"
#include "platform/GroupsAhead.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace quillon {
namespace {

/// How far past the decoding position a request must lie before a seek to its keyframe can pay
/// for itself; closer requests are decoded (or, for intra-only codecs, skipped) straight on.
constexpr int64_t kFarAhead = 48;

/// More group decoders than this only add pictures in flight.
constexpr int kMaxDecoderThreads = 16;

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

/// The pixel format a frame is converted from: the JPEG-range formats are the plain ones with
/// full-range samples.
AVPixelFormat plainFormat(const AVFrame& frame, int& fullRange) {
  fullRange = ffmpeg::isFullRange(frame);
  switch (static_cast<AVPixelFormat>(frame.format)) {
    case AV_PIX_FMT_YUVJ420P:
      return fullRange = 1, AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return fullRange = 1, AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return fullRange = 1, AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return fullRange = 1, AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      return fullRange = 1, AV_PIX_FMT_YUV411P;
    default:
      return static_cast<AVPixelFormat>(frame.format);
  }
}

bool convertible(const AVFrame& frame) {
  int fullRange = 0;
  return frame.width > 0 && frame.height > 0 && plainFormat(frame, fullRange) != AV_PIX_FMT_NONE;
}

/// Scales and converts a decoded frame into bottom-up 24-bit rows of width × height, the bottom
/// row at `rows`, each row's padding zeroed, the rows spanning `room` bytes; `converter` is the
/// calling thread's own. AVI pictures keep the colour setup they were always converted with.
bool toBgr(ffmpeg::BgrConverter& converter, const AVFrame& frame, int width, int height, uint8_t* rows,
           size_t stride, size_t room, std::string& error) {
  int fullRange = 0;
  const AVPixelFormat format = plainFormat(frame, fullRange);
  if (!convertible(frame)) {
    error = "decoder gave an empty picture";
    return false;
  }
  ffmpeg::SwsContextPtr& scaler = converter.scaler();
  scaler.reset(sws_getCachedContext(scaler.release(), frame.width, frame.height, format, width, height,
                                    AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) {
    error = std::string("no conversion from ") + (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "?");
    return false;
  }
  const int* coefficients = sws_getCoefficients(ffmpeg::colourMatrixOf(frame));
  sws_setColorspaceDetails(scaler.get(), coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                           1 << 16, 1 << 16);
  if (!converter.toDibRows(frame, width, height, rows, stride, room)) {
    error = "converting a picture failed";
    return false;
  }
  return true;
}

/// A picture buffer cleared to black before the decoder writes it. A damaged Motion JPEG frame
/// leaves the blocks it cannot reach unwritten, and a buffer straight from the decoder's pool
/// would show whatever picture, or uninitialised memory, it held before: which one depends on
/// when the compressing threads let go of earlier pictures. Black makes the picture a function
/// of its packet.
int clearedBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
  const int status = avcodec_default_get_buffer2(codec, frame, flags);
  if (status < 0) return status;
  const auto format = static_cast<AVPixelFormat>(frame->format);
  int fullRange = 0;
  const AVPixelFormat plain = plainFormat(*frame, fullRange);
  ptrdiff_t lines[4] = {};
  for (int i = 0; i < 4; ++i) lines[i] = frame->linesize[i];
  if (av_image_fill_black(frame->data, lines, plain != format ? plain : format,
                          fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG, frame->width, frame->height) < 0) {
    for (AVBufferRef* buffer : frame->buf)
      if (buffer && av_buffer_is_writable(buffer)) std::memset(buffer->data, 0, buffer->size);
  }
  return 0;
}

struct CodecParametersFreer {
  void operator()(AVCodecParameters* par) const { avcodec_parameters_free(&par); }
};

/// What decoding a packet apart from the reader needs: the stream's parameters.
struct AloneDecoding {
  /// Tells the streams apart in each thread's cached decoder: addresses can be reused.
  uint64_t id = nextId();
  std::unique_ptr<AVCodecParameters, CodecParametersFreer> par;
  static uint64_t nextId() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
  }
  int width = 0, height = 0;
};

/// The marker segments of a JPEG picture up to its first scan, as far as they tell whether the
/// picture decodes without tables from an earlier one.
struct JpegTables {
  bool baseline = false;      ///< SOI, then a baseline or extended sequential Huffman frame
  bool definesHuffman = false;
  bool complete = false;      ///< every table the frame and its first scan use is defined here
};

JpegTables readJpegTables(const uint8_t* p, size_t n) {
  JpegTables t;
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return t;
  unsigned quant = 0, huffman = 0;           // defined here: bit id, bit 4 + id for AC
  unsigned quantUsed = 0, huffmanUsed = 0;   // used by the frame and its first scan
  bool frame = false;
  size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return t;
    const uint8_t marker = p[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const size_t length = size_t{p[at + 2]} << 8 | p[at + 3];
    if (length < 2 || at + 2 + length > n) return t;
    const uint8_t* body = p + at + 4;
    const size_t size = length - 2;
    if (marker == 0xDB) {  // DQT: Pq/Tq, then 64 or 128 bytes
      for (size_t k = 0; k < size;) {
        const unsigned id = body[k] & 0x0F, wide = body[k] >> 4;
        quant |= 1u << (id & 3);
        k += 1 + (wide ? 128 : 64);
      }
    } else if (marker == 0xC4) {  // DHT: Tc/Th, 16 counts, values
      for (size_t k = 0; k + 17 <= size;) {
        const unsigned cls = body[k] >> 4, id = body[k] & 0x0F;
        huffman |= 1u << ((cls ? 4 : 0) + (id & 3));
        size_t values = 0;
        for (int c = 1; c <= 16; ++c) values += body[k + c];
        k += 17 + values;
      }
      t.definesHuffman = true;
    } else if (marker == 0xC0 || marker == 0xC1) {  // SOF0/1: components with their Tq
      if (size < 6) return t;
      const unsigned components = body[5];
      if (size < 6 + 3 * size_t{components}) return t;
      for (unsigned c = 0; c < components; ++c) quantUsed |= 1u << (body[6 + 3 * c + 2] & 3);
      frame = true;
    } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
               marker == 0xD8 || marker == 0xD9) {
      return t;  // progressive, lossless or arithmetic coding, or no scan before the end
    } else if (marker == 0xDA) {  // SOS: components with their Td/Ta
      if (!frame || size < 1) return t;
      const unsigned components = body[0];
      if (size < 1 + 2 * size_t{components}) return t;
      for (unsigned c = 0; c < components; ++c) {
        const uint8_t tables = body[1 + 2 * c + 1];
        huffmanUsed |= 1u << ((tables >> 4) & 3) | 1u << (4 + (tables & 3));
      }
      t.baseline = true;
      // Without a DHT of its own the picture uses the standard tables, ids 0 and 1.
      const unsigned available = t.definesHuffman ? huffman : 0x33u;
      t.complete = (quantUsed & ~quant) == 0 && (huffmanUsed & ~available) == 0;
      return t;
    }
    at += 2 + length;
  }
  return t;
}

/// Decodes one packet on the calling thread's decoder for the stream, false when it gives no
/// picture. The packet carries every table it uses, so the picture does not depend on what this
/// decoder decoded before; a decoder that failed is dropped all the same, lest anything of a
/// damaged picture linger. Opening a decoder for each picture would cost half as much again as
/// decoding it.
bool decodeAlone(const AloneDecoding& setup, const AVPacket& packet, AVFrame& frame) {
  struct ThreadDecoder {
    uint64_t stream = 0;  ///< AloneDecoding::id it was opened for
    ffmpeg::CodecContextPtr codec;
  };
  thread_local ThreadDecoder mine;
  if (!mine.codec || mine.stream != setup.id) {
    mine.codec.reset();
    const AVCodec* decoder = avcodec_find_decoder(setup.par->codec_id);
    ffmpeg::CodecContextPtr codec(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (!codec || avcodec_parameters_to_context(codec.get(), setup.par.get()) < 0) return false;
    codec->thread_count = 1;
    codec->get_buffer2 = clearedBuffer;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return false;
    mine.codec = std::move(codec);
    mine.stream = setup.id;
  }
  if (avcodec_send_packet(mine.codec.get(), &packet) >= 0 && avcodec_receive_frame(mine.codec.get(), &frame) == 0)
    return true;
  mine.codec.reset();
  return false;
}

}  // namespace

struct AviPicture::Impl {
  ffmpeg::FramePtr frame;  ///< the decoded picture, or null while the packet is still to decode
  ffmpeg::PacketPtr packet;
  std::shared_ptr<const AloneDecoding> decoding;
  int width = 0, height = 0;
};

struct AviFrameReader::Impl {
  std::string path;
  int stream = 0;
  int width = 0, height = 0;
  int threads = 1;  ///< decoders the keyframe groups may use; the reader's own decodes on one thread
  std::string error;
  int seeks = 0;

  ffmpeg::FormatContextPtr input;
  ffmpeg::CodecContextPtr codec;
  bool intraOnly = false;
  bool mayReorder = false;
  bool decodedAny = false;

  ffmpeg::PacketPtr lookahead = ffmpeg::makePacket();
  bool haveLookahead = false;
  ffmpeg::PacketPtr spare = ffmpeg::makePacket();
  bool demuxEnded = false;
  bool flushSent = false;
  int64_t lastPacketIndex = -1;  ///< index of the last packet handed to the decoder

  ffmpeg::FramePtr current = ffmpeg::makeFrame();
  int64_t currentIndex = -1;  ///< -1: nothing decoded since the last (re)positioning
  ffmpeg::FramePtr pending = ffmpeg::makeFrame();
  bool havePending = false;
  int64_t pendingIndex = -1;
  /// Chunk numbers of the packets handed to the decoder whose pictures have not come out yet.
  /// A picture is known by the chunk it came from, never by counting what came out: a threaded
  /// decoder hands pictures back several packets late, and empty chunks are demuxed meanwhile.
  /// Each packet carries its chunk number as its time stamp, which the decoder passes on to its
  /// picture; a codec that reorders hands pictures out in display order, so there the picture
  /// takes the earliest chunk still waiting instead, which is the display slot AVI gives it.
  std::set<int64_t> waiting;
  int64_t lastFetchedIndex = -1;  ///< chunk number of the last chunk demuxed since positioning

  ffmpeg::BgrConverter converter;
  std::unique_ptr<PackedDib> dib;

  /// Motion JPEG pictures that carry every table they use are handed out undecoded, each to be
  /// decoded apart on the thread that converts it; they are found by a demuxer of their own.
  /// The first picture that needs tables from an earlier one ends this for good: from then on
  /// the reader's decoder decodes every picture in order, beginning with the last one handed
  /// out, whose tables the next pictures go on with.
  bool alone = false;
  std::shared_ptr<const AloneDecoding> aloneSetup;
  ffmpeg::FormatContextPtr aloneInput;
  ffmpeg::PacketPtr aloneNext = ffmpeg::makePacket();
  bool haveAloneNext = false;
  bool aloneEnded = false;
  ffmpeg::PacketPtr aloneChosen = ffmpeg::makePacket();
  int64_t aloneChosenIndex = -1;  ///< chunk of aloneChosen; -1 after (re)positioning
  int64_t aloneLastFetched = -1;
  int64_t lastAloneIndex = -1;  ///< the chunk last handed out to be decoded apart
  bool aloneSawHuffman = false;

  /// Keyframe groups decoded ahead on threads of their own (see GroupsAhead); declared last, so
  /// that its threads stop before anything else of the reader goes.
  std::unique_ptr<ffmpeg::GroupsAhead> groups;
  bool groupsTried = false;  ///< whether groups were set up or found unfit; they never start again

  AVStream* avStream() const { return input->streams[stream]; }

  static int64_t packetIndex(const AVPacket* p) { return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts; }

  bool openDecoder() {
    input = ffmpeg::openInput(path, "avi", stream, &error);
    if (!input) return false;
    if (stream >= static_cast<int>(input->nb_streams)) {
      error = "stream " + std::to_string(stream) + " is not demultiplexed";
      return false;
    }
    const AVCodecParameters* par = avStream()->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) {
      // Said in a user's words: the person is shown it as the reason the clip fails.
      error = ffmpeg::noDecoderReason("video", *par);
      return false;
    }
    codec.reset(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), par) < 0) {
      error = "out of memory";
      return false;
    }
    // One thread, whatever the conversion's --jobs: libavcodec's frame threads make other
    // pictures of a damaged packet than one thread does, and the movie must not depend on the
    // job count. The parallel decoding is the keyframe groups' (see startGroups).
    codec->thread_count = 1;
    codec->pkt_timebase = avStream()->time_base;
    if (par->codec_id == AV_CODEC_ID_MJPEG) codec->get_buffer2 = clearedBuffer;
    int status = avcodec_open2(codec.get(), decoder, nullptr);
    if (status < 0) {
      error = "stream " + std::to_string(stream) + ": " + ffmpeg::errorText(status);
      return false;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
    intraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    mayReorder = !descriptor || (descriptor->props & AV_CODEC_PROP_REORDER);
    resetPosition();
    return true;
  }

  void resetPosition() {
    if (haveLookahead) av_packet_unref(lookahead.get());
    haveLookahead = false;
    demuxEnded = false;
    flushSent = false;
    havePending = false;
    currentIndex = -1;
    lastPacketIndex = -1;
    waiting.clear();
    lastFetchedIndex = -1;
  }

  bool fetchLookahead() {
    while (!haveLookahead && !demuxEnded) {
      int status = av_read_frame(input.get(), lookahead.get());
      if (status < 0) {
        demuxEnded = true;
        break;
      }
      if (lookahead->stream_index != stream) {
        av_packet_unref(lookahead.get());
        continue;
      }
      const int64_t at = packetIndex(lookahead.get());
      if (at != AV_NOPTS_VALUE) lastFetchedIndex = std::max(lastFetchedIndex, at);
      // An empty chunk is a frame the file leaves out ("drop frame"); it shows the previous one.
      // The demuxer hands some of them out and skips others, which then show as a gap in the
      // chunk numbers.
      if (lookahead->size <= 0) {
        av_packet_unref(lookahead.get());
        continue;
      }
      haveLookahead = true;
    }
    return haveLookahead;
  }

  /// Hands the decoder its next input: a packet, or the end-of-stream flush. An intra-only
  /// stream drops the packets before the last one at or below target, since no frame after
  /// them depends on them. False when there is no input left.
  bool feed(int64_t target) {
    if (!fetchLookahead()) {
      if (flushSent) return false;
      flushSent = true;
      avcodec_send_packet(codec.get(), nullptr);
      return true;
    }
    if (intraOnly) {
      while (packetIndex(lookahead.get()) < target) {
        av_packet_move_ref(spare.get(), lookahead.get());
        haveLookahead = false;
        if (!fetchLookahead() || packetIndex(lookahead.get()) > target) {
          // The spare is the last packet at or below target: decode it, keep the lookahead.
          lastPacketIndex = packetIndex(spare.get());
          sendPacket(spare.get());
          av_packet_unref(spare.get());
          return true;
        }
        carryPalette(spare.get(), lookahead.get());
        av_packet_unref(spare.get());
      }
    }
    lastPacketIndex = packetIndex(lookahead.get());
    sendPacket(lookahead.get());
    av_packet_unref(lookahead.get());
    haveLookahead = false;
    return true;
  }

  /// A palette comes with the packet where it starts to apply; a dropped packet hands it on.
  static void carryPalette(const AVPacket* from, AVPacket* to) {
    size_t size = 0;
    const uint8_t* palette = av_packet_get_side_data(from, AV_PKT_DATA_PALETTE, &size);
    if (!palette || av_packet_get_side_data(to, AV_PKT_DATA_PALETTE, nullptr)) return;
    uint8_t* copy = av_packet_new_side_data(to, AV_PKT_DATA_PALETTE, size);
    if (copy) std::memcpy(copy, palette, size);
  }

  void sendPacket(AVPacket* packet) {
    const int64_t index = packetIndex(packet);
    packet->pts = index;
    int status = avcodec_send_packet(codec.get(), packet);
    if (status >= 0 && index != AV_NOPTS_VALUE) waiting.insert(index);
    // A damaged frame is skipped; the one before it stays on show.
    if (status < 0 && status != AVERROR(EAGAIN))
      trace("AVI stream %d, frame %lld: %s\n", stream, static_cast<long long>(packetIndex(packet)),
            ffmpeg::errorText(status).c_str());
  }

  /// Decodes the next frame into `pending`; false at the end of the stream.
  bool decodeNext(int64_t target) {
    for (int failures = 0; failures < 1000;) {
      int status = avcodec_receive_frame(codec.get(), pending.get());
      if (status == 0) {
        if (!identify(*pending)) {
          av_frame_unref(pending.get());
          continue;
        }
        decodedAny = true;
        havePending = true;
        return true;
      }
      if (status == AVERROR_EOF) return false;
      if (status != AVERROR(EAGAIN)) {
        ++failures;
        trace("AVI stream %d: %s\n", stream, ffmpeg::errorText(status).c_str());
      }
      if (!feed(target)) return false;
    }
    return false;
  }

  /// Names the chunk a decoded picture belongs to (pendingIndex) and crosses it off the waiting
  /// list; false for a picture no waiting chunk accounts for.
  bool identify(const AVFrame& frame) {
    if (waiting.empty()) return false;
    if (mayReorder) {
      pendingIndex = *waiting.begin();
      waiting.erase(waiting.begin());
      return true;
    }
    const int64_t own = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
    if (own == AV_NOPTS_VALUE || !waiting.count(own)) return false;
    pendingIndex = own;
    // Earlier chunks still waiting gave no picture (damaged ones), nor will they now.
    waiting.erase(waiting.begin(), waiting.upper_bound(own));
    return true;
  }

  bool seekTo(int64_t index) {
    ++seeks;
    int status = av_seek_frame(input.get(), stream, index, AVSEEK_FLAG_BACKWARD);
    if (status < 0) {
      // Without an index the demuxer cannot seek; start over from the first frame.
      input.reset();
      codec.reset();
      return openDecoder();
    }
    avcodec_flush_buffers(codec.get());
    resetPosition();
    return true;
  }

  /// Whether the stream holds a chunk numbered index or later: the demuxer read one, or the
  /// file's index lists one (an empty chunk the demuxer skipped).
  bool chunkExists(int64_t index) const { return chunkExists(index, lastFetchedIndex); }
  bool chunkExists(int64_t index, int64_t fetched) const {
    if (fetched >= index) return true;
    AVStream* st = avStream();
    const int entries = avformat_index_get_entries_count(st);
    const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(st, entries - 1) : nullptr;
    return last && last->timestamp >= index;
  }

  int64_t keyframeAtOrBefore(int64_t index) const {
    AVStream* st = avStream();
    int entry = av_index_search_timestamp(st, index, AVSEEK_FLAG_BACKWARD);
    if (entry < 0) return -1;
    const AVIndexEntry* e = avformat_index_get_entry(st, entry);
    return e ? e->timestamp : -1;
  }

  /// Counting frames from a keyframe in the middle is only right when frames come out in the
  /// order they are stored. With B-frames the keyframe's chunk holds a later picture, and the
  /// pictures before it in an open group may never come out: such a stream is only ever
  /// decoded from its first frame on.
  bool canStartAtAnyKeyframe() const { return !mayReorder || (decodedAny && codec->has_b_frames == 0); }

  /// Seeks when decoding on from here cannot reach index (it lies behind what was decoded) or
  /// would cost more than starting again at its keyframe.
  bool position(int64_t index) {
    if (currentIndex > index || (currentIndex < 0 && lastPacketIndex > index))
      return seekTo(canStartAtAnyKeyframe() ? index : 0);
    int64_t next = std::max({currentIndex, havePending ? pendingIndex : -1, lastPacketIndex}) + 1;
    if (index > next + kFarAhead && canStartAtAnyKeyframe() && keyframeAtOrBefore(index) > next)
      return seekTo(index);
    return true;
  }

  const uint8_t* toDib(const AVFrame* frame, size_t& size) {
    if (!dib) {
      dib = PackedDib::createBuilt(width, height, 24);
      if (!dib) {
        error = "out of memory for a " + std::to_string(width) + " x " + std::to_string(height) + " picture";
        return nullptr;
      }
    }
    if (!convertible(*frame)) {
      error = "stream " + std::to_string(stream) + ": decoder gave an empty picture";
      return nullptr;
    }
    if (!toBgr(converter, *frame, width, height, dib->builtBits(), PackedDib::rowStride(width, 24),
               dib->size() - BitmapInfoHeader::kSize, error))
      return nullptr;
    size = dib->size();
    return dib->data();
  }

  const uint8_t* getFrame(int64_t index, size_t& size) {
    // Groups decoded ahead serve fetchPicture alone.
    if (!groupsTried) decodeInOrder();
    const AVFrame* frame = decode(index);
    return frame ? toDib(frame, size) : nullptr;
  }

  bool startAlone() {
    if (!aloneSetup) {
      auto setup = std::make_shared<AloneDecoding>();
      setup->par.reset(avcodec_parameters_alloc());
      if (!setup->par || avcodec_parameters_copy(setup->par.get(), avStream()->codecpar) < 0) {
        error = "out of memory";
        return false;
      }
      setup->width = width;
      setup->height = height;
      aloneSetup = std::move(setup);
    }
    aloneInput = ffmpeg::openInput(path, "avi", stream, &error);
    if (!aloneInput || stream >= static_cast<int>(aloneInput->nb_streams)) {
      if (error.empty()) error = "stream " + std::to_string(stream) + " is not demultiplexed";
      aloneInput.reset();
      return false;
    }
    av_packet_unref(aloneNext.get());
    av_packet_unref(aloneChosen.get());
    haveAloneNext = aloneEnded = false;
    aloneChosenIndex = aloneLastFetched = -1;
    return true;
  }

  bool fetchAloneNext() {
    while (!haveAloneNext && !aloneEnded) {
      if (av_read_frame(aloneInput.get(), aloneNext.get()) < 0) {
        aloneEnded = true;
        break;
      }
      const int64_t at = packetIndex(aloneNext.get());
      if (aloneNext->stream_index != stream || at == AV_NOPTS_VALUE) {
        av_packet_unref(aloneNext.get());
        continue;
      }
      aloneLastFetched = std::max(aloneLastFetched, at);
      if (aloneNext->size <= 0) {
        av_packet_unref(aloneNext.get());
        continue;
      }
      haveAloneNext = true;
    }
    return haveAloneNext;
  }

  /// The packet the reader's decoder would decode for frame index, as decode() chooses it: the
  /// last one at or below it. Null, with the error, when there is none.
  const AVPacket* choosePacket(int64_t index) {
    if (!aloneInput && !startAlone()) return nullptr;
    const bool behind = aloneChosenIndex > index || (aloneChosenIndex < 0 && aloneLastFetched > index);
    const int64_t next = haveAloneNext ? packetIndex(aloneNext.get()) : aloneLastFetched + 1;
    if (behind || (index > next + kFarAhead && keyframeAtOrBefore(index) > next)) {
      ++seeks;
      if (av_seek_frame(aloneInput.get(), stream, index, AVSEEK_FLAG_BACKWARD) < 0) {
        aloneInput.reset();
        if (!startAlone()) return nullptr;
      } else {
        if (haveAloneNext) av_packet_unref(aloneNext.get());
        haveAloneNext = aloneEnded = false;
        aloneChosenIndex = aloneLastFetched = -1;
      }
    }
    while (fetchAloneNext() && packetIndex(aloneNext.get()) <= index) {
      av_packet_unref(aloneChosen.get());
      av_packet_move_ref(aloneChosen.get(), aloneNext.get());
      aloneChosenIndex = packetIndex(aloneChosen.get());
      haveAloneNext = false;
    }
    // As decode(): nothing to show before the first picture, nor past the last chunk there is.
    if (aloneChosenIndex < 0 || (aloneEnded && aloneChosenIndex < index && !chunkExists(index, aloneLastFetched))) {
      error = "stream " + std::to_string(stream) + ": frame " + std::to_string(index) + " cannot be decoded";
      return nullptr;
    }
    return aloneChosen.get();
  }

  /// Frame index as a packet to decode apart, or, once pictures depend on earlier ones, as the
  /// reader's decoded picture.
  std::unique_ptr<AviPicture::Impl> fetchAlone(int64_t index, const AVFrame*& decoded) {
    decoded = nullptr;
    const AVPacket* packet = choosePacket(index);
    if (!packet) return nullptr;
    const JpegTables tables = readJpegTables(packet->data, static_cast<size_t>(packet->size));
    // Without tables of its own a picture takes the standard ones only if no earlier picture
    // brought others.
    if (tables.complete && (tables.definesHuffman || !aloneSawHuffman)) {
      aloneSawHuffman = aloneSawHuffman || tables.definesHuffman;
      auto impl = std::make_unique<AviPicture::Impl>();
      impl->packet = ffmpeg::makePacket();
      if (!impl->packet || av_packet_ref(impl->packet.get(), packet) < 0) {
        error = "out of memory";
        return nullptr;
      }
      impl->decoding = aloneSetup;
      impl->width = width;
      impl->height = height;
      lastAloneIndex = aloneChosenIndex;
      return impl;
    }
    trace("AVI stream %d: frame %lld needs tables of an earlier one; decoding in order from here\n", stream,
          static_cast<long long>(index));
    alone = false;
    aloneInput.reset();
    if (lastAloneIndex >= 0 && lastAloneIndex < index) (void)decode(lastAloneIndex);
    decoded = decode(index);
    return nullptr;
  }

  /// Places a reader of a group decoded ahead at the group's keyframe, where its decoder starts
  /// afresh.
  bool startGroup(int64_t start) {
    if (!lookahead || !spare || !current || !pending) return false;
    if (!codec && !openDecoder()) return false;
    if (av_seek_frame(input.get(), stream, start, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec.get());
    resetPosition();
    lastPacketIndex = start - 1;  // so that decoding start goes straight on from here
    return true;
  }

  /// Sets the groups decoded ahead going from the keyframe of index on, where the reader has not
  /// decoded yet. Only where each group decodes on its own to the very pictures, and where enough
  /// groups fit in kMostPicturesAhead to keep two threads busy. Each group's decoder works on one
  /// thread, as the one-thread conversion's does: frame threads make something else of a damaged
  /// picture.
  void startGroups(int64_t index);
  bool groupsMayDo(const AVCodecParameters* par) const {
    return keyframesStartAfresh(par->codec_id) && int64_t{width} * height >= kLeastGroupPixels;
  }
  /// Gives up the groups for good; the reader decodes in order from here on.
  void decodeInOrder();

  /// Frame index's picture from the groups decoded ahead, or else as decode() gives it.
  ffmpeg::FramePtr decodeAhead(int64_t index, const AVFrame*& decoded);

  /// Decodes on to the frame at index; the picture stays the reader's until its next call.
  const AVFrame* decode(int64_t index) {
    if (index < 0) {
      error = "stream " + std::to_string(stream) + ": frame " + std::to_string(index) + " does not exist";
      return nullptr;
    }
    if (!codec && !openDecoder()) return nullptr;
    if (!position(index)) return nullptr;
    if (currentIndex < 0 || currentIndex < index) {
      while (havePending || decodeNext(index)) {
        if (pendingIndex > index) break;
        std::swap(current, pending);
        currentIndex = pendingIndex;
        havePending = false;
        if (currentIndex == index) break;
      }
    }
    // Past the last chunk the file really holds there is nothing to repeat: its header lied.
    // Chunks that are there but give no picture of their own (a codec's placeholder frames, or
    // more index entries than pictures) show the last picture, as a player does.
    bool beyondEnd = !havePending && demuxEnded && currentIndex < index && flushSent && !chunkExists(index);
    if (currentIndex < 0 || currentIndex > index || beyondEnd) {
      error = "stream " + std::to_string(stream) + ": frame " + std::to_string(index) + " cannot be decoded";
      return nullptr;
    }
    return current.get();
  }
};

/// Decodes a keyframe group as the reader would decode it on from its keyframe, by a reader of
/// its own: one for each thread of the groups decoded ahead.
class AviGroupDecoder final : public ffmpeg::GroupDecoder {
 public:
  AviGroupDecoder(const AviFrameReader::Impl& owner, std::shared_ptr<const std::vector<int64_t>> starts, int64_t end)
      : starts_(std::move(starts)), end_(end) {
    reader_.path = owner.path;
    reader_.stream = owner.stream;
    reader_.width = owner.width;
    reader_.height = owner.height;
  }

  bool decode(size_t group, const Deliver& deliver) override {
    const std::vector<int64_t>& starts = *starts_;
    const int64_t start = starts[group], end = group + 1 < starts.size() ? starts[group + 1] : end_;
    if (!reader_.startGroup(start)) return false;
    for (int64_t i = start; i < end; ++i) {
      const AVFrame* decoded = reader_.decode(i);
      ffmpeg::FramePtr frame(decoded ? av_frame_clone(decoded) : nullptr);
      if (!frame) return false;
      if (!deliver(i, std::move(frame))) return true;  // passed over by the requests
    }
    return true;
  }

 private:
  AviFrameReader::Impl reader_;
  const std::shared_ptr<const std::vector<int64_t>> starts_;
  const int64_t end_;
};

void AviFrameReader::Impl::startGroups(int64_t index) {
  if (groupsTried || threads <= 1 || alone || !codec) return;
  if (!groupsMayDo(avStream()->codecpar)) {
    groupsTried = true;
    return;
  }
  // Whether pictures come out late (B-frames), and may then belong to the group before, is
  // known once the first has been decoded.
  if (!decodedAny) return;
  if (codec->has_b_frames != 0) return decodeInOrder();
  const int64_t first = keyframeAtOrBefore(index);
  if (first < 0 || first <= currentIndex) return;  // a later keyframe may still do
  AVStream* st = avStream();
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
  if (starts.size() < 2) return decodeInOrder();
  longest = std::max(longest, end - starts.back());
  const auto window = static_cast<size_t>(std::min<int64_t>(threads, kMostPicturesAhead / longest));
  if (window < 2) return decodeInOrder();
  groupsTried = true;
  auto shared = std::make_shared<const std::vector<int64_t>>(starts);
  // Every picture the window's groups hold is reserved with the reader's decoders (AviSource's
  // decodingMemory): none is admitted on the way.
  ffmpeg::GroupsAhead::Plan plan{.starts = std::move(starts),
                                 .end = end,
                                 .window = window,
                                 .mostHeld = static_cast<size_t>(kMostPicturesAhead),
                                 .ownHeld = static_cast<size_t>(kMostPicturesAhead)};
  // A thread more than the groups ahead would only keep another decoder's buffers.
  groups = std::make_unique<ffmpeg::GroupsAhead>(std::move(plan), static_cast<int>(window), [&] {
    return std::make_unique<AviGroupDecoder>(*this, shared, end);
  });
  if (!groups->running()) {
    groups.reset();
    decodeInOrder();
  }
}

void AviFrameReader::Impl::decodeInOrder() { groupsTried = true; }

ffmpeg::FramePtr AviFrameReader::Impl::decodeAhead(int64_t index, const AVFrame*& decoded) {
  decoded = nullptr;
  startGroups(index);
  if (groups) {
    ffmpeg::FramePtr picture;
    const ffmpeg::GroupsAhead::Answer answer = groups->take(index, picture);
    if (answer == ffmpeg::GroupsAhead::Answer::Picture) return picture;
    groups.reset();
    if (answer == ffmpeg::GroupsAhead::Answer::Failed) {
      trace("AVI stream %d: frame %lld does not decode from its keyframe on; decoding in order\n", stream,
            static_cast<long long>(index));
      // Steps no longer than kFarAhead never seek: the pictures are those of decoding in order.
      for (int64_t at = std::max<int64_t>(currentIndex, 0) + kFarAhead; at < index; at += kFarAhead) (void)decode(at);
    }
  }
  decoded = decode(index);
  return nullptr;
}

AviPicture::AviPicture(AviPassKey, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AviPicture::~AviPicture() = default;
int AviPicture::width() const { return impl_->width; }
int AviPicture::height() const { return impl_->height; }

AviPicture::Result AviPicture::convertTo(uint8_t* rows, size_t stride, size_t room, std::string& error) const {
  // A converter per thread: building one for every picture would cost about as much as using it.
  thread_local ffmpeg::BgrConverter converter;
  if (!impl_->frame) {
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    if (!frame) {
      error = "out of memory";
      return Result::Failed;
    }
    if (!decodeAlone(*impl_->decoding, *impl_->packet, *frame) || !convertible(*frame)) {
      error = "the picture cannot be decoded";
      return Result::NoPicture;
    }
    impl_->packet.reset();
    impl_->frame = std::move(frame);
  }
  const bool converted =
      toBgr(converter, *impl_->frame, impl_->width, impl_->height, rows, stride, room, error);
  return converted ? Result::Converted : Result::Failed;
}

AviFrameReader::AviFrameReader(AviPassKey, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AviFrameReader::~AviFrameReader() = default;

const uint8_t* AviFrameReader::getFrame(int64_t index, size_t& size) {
  const uint8_t* dib = impl_->getFrame(index, size);
  if (!dib) trace("%s\n", impl_->error.c_str());
  return dib;
}
std::unique_ptr<AviPicture> AviFrameReader::fetchPicture(int64_t index) {
  const AVFrame* frame = nullptr;
  if (impl_->alone && index >= 0) {
    std::unique_ptr<AviPicture::Impl> undecoded = impl_->fetchAlone(index, frame);
    if (undecoded) return std::make_unique<AviPicture>(AviPassKey(), std::move(undecoded));
    if (impl_->alone) frame = nullptr;  // no packet to hand out: impl_->error says why
  } else {
    ffmpeg::FramePtr ahead = impl_->decodeAhead(index, frame);
    if (ahead) {
      if (!convertible(*ahead)) {
        impl_->error = "stream " + std::to_string(impl_->stream) + ": decoder gave an empty picture";
        trace("%s\n", impl_->error.c_str());
        return nullptr;
      }
      auto impl = std::make_unique<AviPicture::Impl>();
      impl->frame = std::move(ahead);
      impl->width = impl_->width;
      impl->height = impl_->height;
      return std::make_unique<AviPicture>(AviPassKey(), std::move(impl));
    }
  }
  if (frame && !convertible(*frame)) {
    impl_->error = "stream " + std::to_string(impl_->stream) + ": decoder gave an empty picture";
    frame = nullptr;
  }
  if (!frame) {
    trace("%s\n", impl_->error.c_str());
    return nullptr;
  }
  // A new reference to the decoder's buffers, which it never writes again once handed out.
  auto impl = std::make_unique<AviPicture::Impl>();
  impl->frame.reset(av_frame_clone(frame));
  impl->width = impl_->width;
  impl->height = impl_->height;
  if (!impl->frame) {
    impl_->error = "out of memory";
    trace("%s\n", impl_->error.c_str());
    return nullptr;
  }
  return std::make_unique<AviPicture>(AviPassKey(), std::move(impl));
}
const std::string& AviFrameReader::lastError() const { return impl_->error; }
int AviFrameReader::seekCount() const { return impl_->seeks; }

std::unique_ptr<AviFrameReader> AviStream::openFrameReader(int threads) {
  if (info_.fccType != kAviStreamVideo || format_.size() < BitmapInfoHeader::kSize) {
    error_ = "stream " + std::to_string(number_) + " is no video stream";
    return nullptr;
  }
  BitmapInfoHeader header = BitmapInfoHeader::read(format_.data());
  int64_t width = header.biWidth, height = std::llabs(static_cast<long long>(header.biHeight));
  auto bytes =
      checkedMul(PackedDib::rowStride(static_cast<int>(std::min<int64_t>(width, kMaxPictureSide)), 24),
                 static_cast<size_t>(height));
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide || !bytes ||
      *bytes > kMaxPictureBytes) {
    error_ = "stream " + std::to_string(number_) + ": frame size " + std::to_string(width) + " x " +
             std::to_string(height);
    return nullptr;
  }
  auto impl = std::make_unique<AviFrameReader::Impl>();
  impl->path = file_.path();
  impl->stream = number_;
  impl->width = static_cast<int>(width);
  impl->height = static_cast<int>(height);
  impl->threads = std::clamp(threads, 1, kMaxDecoderThreads);
  if (!impl->lookahead || !impl->spare || !impl->current || !impl->pending || !impl->aloneNext ||
      !impl->aloneChosen || !impl->openDecoder()) {
    error_ = impl->error.empty() ? "out of memory" : impl->error;
    return nullptr;
  }
  impl->alone = impl->avStream()->codecpar->codec_id == AV_CODEC_ID_MJPEG;
  return std::make_unique<AviFrameReader>(AviPassKey(), std::move(impl));
}

}  // namespace quillon
