#include "platform/FfmpegInput.h"

#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/MemoryBudget.h"
#include "base/Trace.h"
#include "containers/QuickTimeAtoms.h"

namespace quillon::ffmpeg {

namespace {

/// More streams than this in one file are refused: each costs the demuxer memory of its own.
constexpr int kMostStreams = 1000;

/// The last error FFmpeg logged for one format context while it opens: some failures only have
/// their reason there (a file of too many streams fails as if memory had run out). The context
/// carries its log as its opaque pointer, which libavformat leaves to its user; the log callback
/// reaches the log through the context it is given, so that inputs opened side by side each keep
/// their own. Lives on the stack of the function that opens the context.
class OpeningLog {
 public:
  OpeningLog();
  ~OpeningLog();
  OpeningLog(const OpeningLog&) = delete;
  OpeningLog& operator=(const OpeningLog&) = delete;

  /// Errors logged for `context` land here from now on, until forget(): the context must
  /// outlive neither.
  void watch(AVFormatContext& context) {
    clear();
    context.opaque = this;
  }
  static void forget(AVFormatContext& context) { context.opaque = nullptr; }
  [[nodiscard]] std::string last() const;
  void clear();
  /// Keeps `line` as the last error of the context's log, when it has one.
  static void record(void* context, const char* line);

 private:
  std::string last_;
};

/// The logs now watching a context, by address: an opaque pointer is only believed when it names
/// one of them.
std::mutex openingMutex;
std::set<const OpeningLog*>& openingLogs() {
  static std::set<const OpeningLog*> logs;
  return logs;
}

OpeningLog::OpeningLog() {
  std::lock_guard lock(openingMutex);
  openingLogs().insert(this);
}

OpeningLog::~OpeningLog() {
  std::lock_guard lock(openingMutex);
  openingLogs().erase(this);
}

std::string OpeningLog::last() const {
  std::lock_guard lock(openingMutex);
  return last_;
}

void OpeningLog::clear() {
  std::lock_guard lock(openingMutex);
  last_.clear();
}

void OpeningLog::record(void* context, const char* line) {
  if (!context || *static_cast<const AVClass* const*>(context) != avformat_get_class()) return;
  std::lock_guard lock(openingMutex);
  auto* log = static_cast<OpeningLog*>(static_cast<AVFormatContext*>(context)->opaque);
  if (log && openingLogs().count(log)) log->last_ = line;
}

/// The flags of decoders whose complaints are watched (watchComplaints), by address: a decoder
/// carries its flag as its opaque pointer, which its frame threads' copies share.
std::mutex watchedMutex;
std::set<std::atomic<bool>*>& watchedFlags() {
  static std::set<std::atomic<bool>*> flags;
  return flags;
}

void markComplaint(void* context, int level, const char* format) {
  if (!context || level > AV_LOG_INFO) return;
  const auto* cls = *static_cast<const AVClass* const*>(context);
  if (cls != avcodec_get_class()) return;
  // Error concealment says what it did at the information level.
  if (level > AV_LOG_WARNING && (!format || !std::strstr(format, "conceal"))) return;
  auto* flag = static_cast<std::atomic<bool>*>(static_cast<AVCodecContext*>(context)->opaque);
  std::lock_guard lock(watchedMutex);
  if (flag && watchedFlags().count(flag)) flag->store(true);
}

/// FFmpeg's log, taken over from its own printing on stderr: warnings and errors reach the
/// development trace, nothing reaches the person directly.
void logLine(void* context, int level, const char* format, va_list args) {
  markComplaint(context, level, format);
  if (level > AV_LOG_WARNING) return;
  char line[1024];
  int printPrefix = 1;
  va_list copy;
  va_copy(copy, args);
  av_log_format_line2(context, level, format, copy, line, sizeof line, &printPrefix);
  va_end(copy);
  if (level <= AV_LOG_ERROR) OpeningLog::record(context, line);
  if (traceEnabled()) trace("FFmpeg: %s", line);
}

/// The codec's name, or the four characters the file gives when FFmpeg knows no such codec.
std::string codecName(const AVCodecParameters& par) {
  if (par.codec_id != AV_CODEC_ID_NONE) return avcodec_get_name(par.codec_id);
  if (par.codec_tag == 0) return "unknown";
  std::string tag;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((par.codec_tag >> (8 * i)) & 0xFF);
    tag += c >= ' ' && c <= '~' ? c : '?';
  }
  return tag;
}

/// The options every input opens with: files only, the stream limit, and the format flags asked
/// for (none when null).
AVDictionary* inputOptions(const char* formatFlags) {
  AVDictionary* options = nullptr;
  // The user names a file, never a protocol: the whitelist keeps the demuxer from opening
  // anything but files.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set_int(&options, "max_streams", kMostStreams, 0);
  if (formatFlags) av_dict_set(&options, "fflags", formatFlags, 0);
  return options;
}

/// Why libavformat refused a file with `status`, in a user's words where its code says too little.
std::string refusal(int status, const OpeningLog& log) {
  // A file of too many streams fails as if memory had run out.
  if (status == AVERROR(ENOMEM) && log.last().find("max_streams") != std::string::npos)
    return "it holds more than " + std::to_string(kMostStreams) + " streams";
  return errorText(status);
}

}  // namespace

std::string noDecoderReason(const char* what, const AVCodecParameters& par) {
  return noDecoderReason(what, codecName(par));
}

std::string noDecoderReason(const char* what, const std::string& codec) {
  return std::string("the ") + what + " uses a codec this system cannot decode (" + codec + ")";
}

ComplaintWatch::ComplaintWatch(AVCodecContext& codec) {
  quietLogs();
  codec.opaque = &complained_;
  std::lock_guard lock(watchedMutex);
  watchedFlags().insert(&complained_);
}

ComplaintWatch::~ComplaintWatch() {
  std::lock_guard lock(watchedMutex);
  watchedFlags().erase(&complained_);
}

void quietLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(logLine); });
}

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

bool shortOfAPicture(const AVCodecContext& codec, const AVPacket& packet) {
  // Deeper pictures the decoder checks itself, against the whole picture's size.
  const int64_t bits = codec.bits_per_coded_sample;
  if (codec.codec_id != AV_CODEC_ID_RAWVIDEO || bits < 1 || bits > 8) return false;
  if (codec.width <= 0 || codec.height <= 0) return false;
  // Its rows are unpacked back to back, each a whole number of bytes.
  const int64_t row = (int64_t{codec.width} * bits + 7) / 8;
  return packet.size < row * codec.height;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// The file for reading when it is a regular one: a pipe or a device is left for libavformat,
/// which never blocks on one the way opening it here would.
FilePtr openRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  FilePtr file(::fdopen(fd, "rb"));
  if (!file) ::close(fd);
  return file;
}

/// The sample tables of a QuickTime or MP4 file, weighed against the file and the budget before
/// libavformat builds its index from them (see quicktime::sampleTableRefusal). Files of other
/// kinds, and files whose atoms we cannot walk, pass: libavformat judges those itself.
Status indexIsPlausible(std::FILE* file, const std::string& name) {
  if (!file || fseeko(file, 0, SEEK_END) != 0) return {};
  const off_t length = ftello(file);
  if (length <= 0) return {};
  const std::optional<std::vector<uint8_t>> body = quicktime::readMovieAtom(file);
  if (!body) return {};
  const uint64_t budget = runMemoryBudget().total();
  std::string refusal = quicktime::sampleTableRefusal(*body, static_cast<uint64_t>(length), budget);
  if (refusal.empty()) refusal = quicktime::fragmentRefusal(file, static_cast<uint64_t>(length), budget);
  if (refusal.empty()) return {};
  return fail("cannot open " + name + ": " + refusal);
}

}  // namespace

Result<FormatContextPtr> openInput(const std::string& path, const char* demuxer, int keep,
                                   const char* formatFlags) {
  quietLogs();
  if (Status plausible = indexIsPlausible(openRegularFile(path).get(), path); !plausible)
    return std::move(plausible).failure();
  const AVInputFormat* format = demuxer ? av_find_input_format(demuxer) : nullptr;
  // Made here rather than by avformat_open_input, so that its log is watched from the start.
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return fail("cannot open " + path + ": " + errorText(AVERROR(ENOMEM)));
  OpeningLog log;
  log.watch(*raw);
  // The "file:" prefix keeps a name such as "http:clip.avi" or "take:2.mov" a file name.
  const std::string url = "file:" + path;
  AVDictionary* options = inputOptions(formatFlags);
  // On failure avformat_open_input frees the context itself.
  int status = avformat_open_input(&raw, url.c_str(), format, &options);
  av_dict_free(&options);
  if (status < 0) return fail("cannot open " + path + ": " + refusal(status, log));
  OpeningLog::forget(*raw);
  FormatContextPtr context(raw);
  if (keep >= 0) {
    for (unsigned i = 0; i < context->nb_streams; ++i)
      if (static_cast<int>(i) != keep) context->streams[i]->discard = AVDISCARD_ALL;
  }
  return context;
}

/// The I/O context of a memory input, and the read position it keeps in the borrowed bytes.
struct OpenedInput::MemoryReader {
  std::span<const uint8_t> bytes;
  size_t position = 0;
  AVIOContext* io = nullptr;

  ~MemoryReader() {
    // libavformat may have replaced the buffer it was given, so the one the context holds now is
    // freed, not the one first allocated.
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  static int read(void* opaque, uint8_t* into, int size) {
    auto* self = static_cast<MemoryReader*>(opaque);
    // A request for 32768 bytes with 10 left copies 10; the next call finds none and reports the
    // end, since a custom reader must not return 0 for it.
    const size_t n = std::min(static_cast<size_t>(std::max(size, 0)), self->bytes.size() - self->position);
    if (n == 0) return AVERROR_EOF;
    std::memcpy(into, self->bytes.data() + self->position, n);
    self->position += n;
    return static_cast<int>(n);
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MemoryReader*>(opaque);
    const auto size = static_cast<int64_t>(self->bytes.size());
    // This asks for the total length only; the position must not move.
    if (whence & AVSEEK_SIZE) return size;
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        break;
      case SEEK_CUR:
        base = static_cast<int64_t>(self->position);
        break;
      case SEEK_END:
        base = size;
        break;
      default:
        return AVERROR(EINVAL);
    }
    // Checked before adding, so the sum cannot overflow, and the position stays within 0 to size,
    // which the subtraction in read relies on. With 100 bytes and position 40, SEEK_CUR accepts
    // -40 to 60.
    if (offset > size - base || offset < -base) return AVERROR(EINVAL);
    self->position = static_cast<size_t>(base + offset);
    return base + offset;
  }
};

Status openOrigin(const MediaOrigin& origin, const char* demuxer, OpenedInput& input,
                  const char* formatFlags) {
  quietLogs();
  // The format context reads through the reader: it goes first.
  input.format.reset();
  input.reader.reset();
  const std::string name = origin.inMemory ? std::string("the clip in memory") : origin.path;
  if (!origin.inMemory) {
    Result<FormatContextPtr> opened = openInput(origin.path, demuxer, -1, formatFlags);
    if (!opened) return std::move(opened).failure();
    input.format = std::move(opened).value();
  } else {
    // fmemopen wants writable storage; the copy lives only while the atoms are read.
    std::vector<uint8_t> copy(origin.bytes.begin(), origin.bytes.end());
    const FilePtr file(copy.empty() ? nullptr : fmemopen(copy.data(), copy.size(), "rb"));
    if (Status plausible = indexIsPlausible(file.get(), name); !plausible) return plausible;
    constexpr int kBufferBytes = 1 << 15;
    auto reader = std::make_shared<OpenedInput::MemoryReader>();
    reader->bytes = origin.bytes;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    if (buffer)
      reader->io = avio_alloc_context(buffer, kBufferBytes, 0, reader.get(), &OpenedInput::MemoryReader::read,
                                      nullptr, &OpenedInput::MemoryReader::seek);
    if (!reader->io) {
      av_free(buffer);
      return fail("no memory to read " + name);
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return fail("no memory to read " + name);
    raw->pb = reader->io;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* format = demuxer ? av_find_input_format(demuxer) : nullptr;
    AVDictionary* options = inputOptions(formatFlags);
    OpeningLog log;
    log.watch(*raw);
    // On failure avformat_open_input frees the context itself.
    const int status = avformat_open_input(&raw, nullptr, format, &options);
    av_dict_free(&options);
    if (status < 0) return fail("cannot open " + name + ": " + refusal(status, log));
    OpeningLog::forget(*raw);
    input.reader = std::move(reader);
    input.format.reset(raw);
  }
  OpeningLog log;
  log.watch(*input.format);
  const int status = avformat_find_stream_info(input.format.get(), nullptr);
  OpeningLog::forget(*input.format);
  if (status < 0) {
    input.format.reset();
    return fail("cannot read the streams of " + name + ": " + refusal(status, log));
  }
  return {};
}

int colourMatrixOf(const AVFrame& frame) {
  int space = 0;
  std::memcpy(&space, &frame.colorspace, sizeof space);
  // Valid values pass straight through because the two enumerations share their numbers: BT.709 is
  // 1 in both.
  if (space <= 0 || space >= AVCOL_SPC_NB || space == AVCOL_SPC_UNSPECIFIED) return SWS_CS_DEFAULT;
  return space;
}

bool isFullRange(const AVFrame& frame) {
  int range = 0;
  std::memcpy(&range, &frame.color_range, sizeof range);
  // An unspecified or unknown range counts as limited.
  return range == AVCOL_RANGE_JPEG;
}

}  // namespace quillon::ffmpeg
