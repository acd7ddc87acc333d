#pragma once

#include <atomic>

// Shared by the platform layer's media readers; never included above src/platform/.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/Result.h"
#include "platform/FfmpegHandles.h"

namespace quillon::ffmpeg {

/// Keeps FFmpeg's own log quiet: bad input is reported through our error texts, and its lines
/// only appear while the development trace is on. Called before any other FFmpeg call.
void quietLogs();

/// Tells whether a decoder, or any of its frame threads, complained in FFmpeg's log: a warning,
/// an error, or error concealment at work. The decoder's opaque pointer is this watch's from
/// here on; the watch must outlive the decoder.
class ComplaintWatch {
 public:
  explicit ComplaintWatch(AVCodecContext& codec);
  ~ComplaintWatch();
  ComplaintWatch(const ComplaintWatch&) = delete;
  ComplaintWatch& operator=(const ComplaintWatch&) = delete;
  [[nodiscard]] bool complained() const { return complained_.load(); }
  void forget() { complained_.store(false); }

 private:
  std::atomic<bool> complained_{false};
};

/// FFmpeg's text for an error code.
[[nodiscard]] std::string errorText(int code);

/// Whether a packet is too short to hold the picture the decoder makes of it. libavcodec's raw
/// decoder unpacks 1 to 8 bit pictures by copying what the packet holds into a fresh buffer and
/// hands out the rest of that buffer unwritten, so such a packet has to be refused before it
/// reaches the decoder: the picture would otherwise show whatever the memory held.
[[nodiscard]] bool shortOfAPicture(const AVCodecContext& codec, const AVPacket& packet);

/// Why a stream cannot be decoded when no decoder exists for it, in a user's words: `what` is
/// "video" or "sound", and the codec is named as FFmpeg knows it or by the four characters the
/// file gives.
[[nodiscard]] std::string noDecoderReason(const char* what, const AVCodecParameters& par);
/// The same for a codec named by the caller (a container's own number for it, say).
[[nodiscard]] std::string noDecoderReason(const char* what, const std::string& codec);

/// Opens path with the demuxer of that short name (null: probe), every stream but `keep`
/// discarded (keep < 0: all kept). `formatFlags`, where given, sets the format context's "fflags"
/// option before the file is read ("+nofillin": packets carry only the times the file stores).
/// Fails, saying why, when the file cannot be opened or demuxed.
[[nodiscard]] Result<FormatContextPtr> openInput(const std::string& path, const char* demuxer, int keep,
                                                 const char* formatFlags = nullptr);

/// Where a clip's bytes come from: a file by its path, or bytes in memory (what the fuzz targets
/// hand over). The bytes are borrowed and must outlive every input opened from them.
struct MediaOrigin {
  std::string path;
  std::span<const uint8_t> bytes;
  bool inMemory = false;
};

/// An input opened from a MediaOrigin. A memory input reads through its own I/O context, which
/// must outlive the format context: the members are destroyed in reverse order.
struct OpenedInput {
  struct MemoryReader;
  std::shared_ptr<MemoryReader> reader;
  FormatContextPtr format;
};

/// openInput for either origin; the stream information is read (avformat_find_stream_info).
/// Fails, saying why, when the bytes hold nothing libavformat can demux; `input` is then empty.
[[nodiscard]] Status openOrigin(const MediaOrigin& origin, const char* demuxer, OpenedInput& input,
                                const char* formatFlags = nullptr);

/// The colour matrix a decoded picture declares, as a libswscale SWS_CS_ number (the default when
/// it declares none), and whether its samples use the full range. Decoders copy these fields
/// from the file unchecked, so they are read as plain integers: a value no enumerator names is
/// no reason for undefined behaviour.
[[nodiscard]] int colourMatrixOf(const AVFrame& frame);
[[nodiscard]] bool isFullRange(const AVFrame& frame);

}  // namespace quillon::ffmpeg
