/*
 * Opens AVI files and hands out the format, timing and stored bytes of their streams.
 * AviFile::open walks the RIFF header itself to collect the stream headers, then has FFmpeg open
 * the same file and insists on an equal number of streams, so that a number means the same stream
 * to both. Claimed lengths are cut to what the file size and the index allow. AviStream::read
 * opens a demuxer of its own on first use and keeps it between calls: reading forwards carries on
 * where it stopped, while a step back starts again from the beginning of the file.
 */
#include "platform/AviFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/Checked.h"
#include "base/Trace.h"
#include "platform/FfmpegInput.h"

namespace quillon {
namespace {

// The header list of any sane AVI is a few kilobytes; a larger claim is a damaged file.
constexpr uint32_t kMaxHeaderListBytes = 16u << 20;
constexpr size_t kMaxStreams = 100;

uint32_t getU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int16_t getS16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct ParsedStream {
  AviStreamInfo info;
  std::vector<uint8_t> format;
  bool haveHeader = false;
};

// Walks the chunks of one 'strl' list (RIFF: id, little-endian size, body padded to even).
void parseStreamList(const uint8_t* p, size_t size, ParsedStream& out) {
  size_t at = 0;
  // Padding after an odd-sized last chunk can leave at one above size; the first test then keeps
  // size - at from wrapping round to a huge number.
  while (at <= size && size - at >= 8) {
    uint32_t id = getU32(p + at);
    uint32_t chunkSize = getU32(p + at + 4);
    at += 8;
    if (chunkSize > size - at) chunkSize = static_cast<uint32_t>(size - at);
    const uint8_t* body = p + at;
    // The first header wins. Its 48 bytes just cover sampleSize at offset 44; the frame rectangle
    // behind it is read only from headers of 56 bytes or more.
    if (id == fourCc('s', 't', 'r', 'h') && chunkSize >= 48 && !out.haveHeader) {
      AviStreamInfo& s = out.info;
      s.fccType = getU32(body);
      s.fccHandler = getU32(body + 4);
      s.scale = getU32(body + 20);
      s.rate = getU32(body + 24);
      s.start = getU32(body + 28);
      s.length = getU32(body + 32);
      s.sampleSize = getU32(body + 44);
      if (chunkSize >= 56)
        for (int i = 0; i < 4; ++i) s.frameRect[i] = getS16(body + 48 + 2 * i);
      out.haveHeader = true;
    } else if (id == fourCc('s', 't', 'r', 'f') && out.format.empty()) {
      out.format.assign(body, body + chunkSize);
    }
    at += chunkSize + (chunkSize & 1);
  }
}

// The streams of the first 'hdrl' list, in file order.
bool parseHeaderList(const uint8_t* p, size_t size, std::vector<ParsedStream>& streams) {
  size_t at = 0;
  while (at <= size && size - at >= 8) {
    uint32_t id = getU32(p + at);
    uint32_t chunkSize = getU32(p + at + 4);
    at += 8;
    if (chunkSize > size - at) chunkSize = static_cast<uint32_t>(size - at);
    if (id == fourCc('L', 'I', 'S', 'T') && chunkSize >= 4 && getU32(p + at) == fourCc('s', 't', 'r', 'l')) {
      // Streams past the hundredth are not collected; open still compares the count with FFmpeg's.
      if (streams.size() == kMaxStreams) break;
      ParsedStream stream;
      parseStreamList(p + at + 4, chunkSize - 4, stream);
      // The whole file is refused, since leaving out one stream would shift the numbers of those
      // after it.
      if (!stream.haveHeader) return false;
      streams.push_back(std::move(stream));
    }
    at += chunkSize + (chunkSize & 1);
  }
  return true;
}

// Expects f at the start of the file and error not null, as it writes the reason without a test;
// open sees to both.
bool readHeader(std::FILE* f, uint64_t fileSize, std::vector<ParsedStream>& streams, std::string* error) {
  uint8_t riff[12];
  if (std::fread(riff, 1, 12, f) != 12 || getU32(riff) != fourCc('R', 'I', 'F', 'F') ||
      getU32(riff + 8) != fourCc('A', 'V', 'I', ' ')) {
    *error = "not a RIFF AVI file";
    return false;
  }
  // The header list comes first; stray chunks (JUNK) may precede it.
  for (int chunk = 0; chunk < 64; ++chunk) {
    uint8_t head[12];
    if (std::fread(head, 1, 8, f) != 8) break;
    uint32_t id = getU32(head), size = getU32(head + 4);
    if (id == fourCc('L', 'I', 'S', 'T')) {
      if (size < 4 || std::fread(head + 8, 1, 4, f) != 4) break;
      if (getU32(head + 8) == fourCc('h', 'd', 'r', 'l')) {
        uint64_t body = size - 4;
        // Tested before the buffer is allocated, so a damaged size field cannot ask for gigabytes.
        if (body > kMaxHeaderListBytes || body > fileSize) {
          *error = "header list of " + std::to_string(body) + " bytes";
          return false;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(body));
        // A file cut short within the list yields fewer bytes, and only those are parsed.
        size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
        if (!parseHeaderList(bytes.data(), got, streams)) {
          *error = "stream list without a stream header";
          return false;
        }
        return true;
      }
      // The list type has been read already, so only the rest is skipped. Taking off 4 leaves odd
      // or even as it was, and with it the padding.
      size -= 4;
    }
    if (std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) break;
  }
  *error = "no header list";
  return false;
}

// A header that claims more samples than the file could hold is cut to what fits: a video frame
// takes at least its 8-byte chunk header, an audio block its sampleSize bytes.
uint32_t plausibleLength(const AviStreamInfo& info, uint64_t fileSize) {
  uint64_t perSample = info.fccType == kAviStreamAudio && info.sampleSize > 0 ? info.sampleSize : 8;
  // In a file of 1000000 bytes, a video stream can have at most 125000 frames and audio with
  // 4-byte samples at most 250000. The cap at the int32_t maximum keeps lengths within a signed
  // int.
  uint64_t most = fileSize / perSample;
  return static_cast<uint32_t>(std::min<uint64_t>({info.length, most, std::numeric_limits<int32_t>::max()}));
}

// What the file's index holds of a stream, in the stream's samples: a header claiming more
// (its writer stopped early, or it lies) is cut to it. Without an index nothing is known.
uint32_t indexedLength(const AviStreamInfo& info, AVStream* stream) {
  int entries = avformat_index_get_entries_count(stream);
  // The largest value stands for no limit, because open takes the smaller of this and
  // plausibleLength.
  if (entries <= 0) return std::numeric_limits<uint32_t>::max();
  if (info.fccType == kAviStreamAudio) {
    if (info.sampleSize == 0) return static_cast<uint32_t>(entries);
    uint64_t bytes = 0;
    for (int i = 0; i < entries; ++i) {
      const AVIndexEntry* e = avformat_index_get_entry(stream, i);
      if (e) bytes += static_cast<uint64_t>(e->size);
    }
    return static_cast<uint32_t>(
        std::min<uint64_t>(bytes / info.sampleSize, std::numeric_limits<uint32_t>::max()));
  }
  if (info.fccType != kAviStreamVideo) return std::numeric_limits<uint32_t>::max();
  const AVIndexEntry* last = avformat_index_get_entry(stream, entries - 1);
  if (!last || last->timestamp < 0) return std::numeric_limits<uint32_t>::max();
  // Video entries are numbered by frame, so a last entry at 299 means 300 frames.
  return static_cast<uint32_t>(std::min<int64_t>(last->timestamp + 1, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

// The stored bytes of one audio stream, read by demultiplexing its chunks in order.
struct AviStream::Reader {
  ffmpeg::FormatContextPtr input;
  ffmpeg::PacketPtr packet = ffmpeg::makePacket();
  bool havePacket = false;
  bool ended = false;
  int64_t packetFirst = 0;  ///< sample index of the current packet's first byte
  int64_t nextFirst = 0;    ///< sample index just past the current packet
};

AviStream::AviStream(AviPassKey, const AviFile& file, int number, AviStreamInfo info,
                     std::vector<uint8_t> format)
    : file_(file), number_(number), info_(info), format_(std::move(format)) {}

// Defaulted here, where Reader is a complete type, as unique_ptr needs in order to delete it.
AviStream::~AviStream() = default;

int64_t AviStream::sampleToTime(int64_t sample) const {
  if (info_.rate == 0) return 0;
  // Worked in double, as the integer product could overflow. Sample 30 at scale 1001 and rate
  // 30000 starts at 1001 ms.
  return static_cast<int64_t>(static_cast<double>(sample) * info_.scale * 1000.0 / info_.rate);
}

int AviStream::read(int64_t first, int64_t count, uint8_t* buffer, size_t bufferBytes, size_t& bytesRead,
                    int64_t& samplesRead) {
  bytesRead = 0;
  samplesRead = 0;
  if (first < 0 || count < 0 || (!buffer && bufferBytes > 0)) {
    error_ = "stream " + std::to_string(number_) + ": read of samples from " + std::to_string(first);
    return -1;
  }
  const uint64_t sampleBytes = info_.sampleSize;  // 0: every chunk is one sample
  auto samplesIn = [&](int size) -> int64_t {
    // Bytes short of a whole sample at a chunk's end are not counted: 4098 bytes of 4-byte samples
    // make 1024.
    return sampleBytes ? static_cast<int64_t>(static_cast<uint64_t>(size) / sampleBytes) : 1;
  };
  // The demuxer is only read forwards. A held packet can still serve requests from its first
  // sample on; with none held, whatever lies before nextFirst has gone by. Earlier requests need a
  // new Reader, which counts from sample 0 again.
  if (!reader_ || (reader_->havePacket ? first < reader_->packetFirst : first < reader_->nextFirst)) {
    reader_ = std::make_unique<Reader>();
    reader_->input = ffmpeg::openInput(file_.path(), "avi", number_, &error_);
    if (!reader_->input || !reader_->packet || number_ >= static_cast<int>(reader_->input->nb_streams)) {
      if (error_.empty()) error_ = "stream " + std::to_string(number_) + " is not demultiplexed";
      reader_.reset();
      return -1;
    }
  }
  Reader& r = *reader_;
  auto nextPacket = [&]() -> bool {
    if (r.havePacket) av_packet_unref(r.packet.get());
    r.havePacket = false;
    while (!r.ended) {
      int status = av_read_frame(r.input.get(), r.packet.get());
      if (status < 0) {
        if (status != AVERROR_EOF) trace("AVI stream %d: %s\n", number_, ffmpeg::errorText(status).c_str());
        // A read error is treated like the end of the stream: read answers 0 with what it has so
        // far, and the Reader stays ended until a step back replaces it.
        r.ended = true;
        break;
      }
      if (r.packet->stream_index != number_ || r.packet->size <= 0) {
        av_packet_unref(r.packet.get());
        continue;
      }
      r.havePacket = true;
      r.packetFirst = r.nextFirst;
      r.nextFirst = r.packetFirst + samplesIn(r.packet->size);
      return true;
    }
    return false;
  };

  while (samplesRead < count) {
    // Passes over packets that end at or before first, including one too short to hold a whole
    // sample.
    while (!r.havePacket || r.nextFirst <= first) {
      if (!nextPacket()) return 0;
    }
    // Whole samples only: a chunk-sample is taken whole or not at all.
    int64_t skip = first - r.packetFirst;
    size_t unit = sampleBytes ? sampleBytes : static_cast<size_t>(r.packet->size);
    // With 4-byte samples in 4096-byte packets, sample 1500 lies in the second packet, which
    // starts at 1024: skip is 476, offset 1904, and 548 samples are available.
    size_t offset = sampleBytes ? static_cast<size_t>(skip) * unit : 0;
    int64_t available = r.nextFirst - first;
    int64_t fit = static_cast<int64_t>((bufferBytes - bytesRead) / unit);
    int64_t take = std::min({available, count - samplesRead, fit});
    // Nothing fits when the room left is smaller than one sample, which may be a whole chunk. The
    // call still succeeds, so zero samples can mean a short buffer as well as the end. The packet
    // stays held for the next call.
    if (take <= 0) break;
    size_t n = static_cast<size_t>(take) * unit;
    std::memcpy(buffer + bytesRead, r.packet->data + offset, n);
    bytesRead += n;
    samplesRead += take;
    first += take;
  }
  return 0;
}

AviStream* AviFile::stream(int number) {
  if (number < 0 || number >= streamCount()) return nullptr;
  return streams_[static_cast<size_t>(number)].get();
}

AviFile::~AviFile() = default;

std::unique_ptr<AviFile> AviFile::open(const std::string& path, std::string* error) {
  std::string scratch;
  // Gives readHeader and openInput a string to write to when the caller wants no reason.
  if (!error) error = &scratch;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    *error = "cannot open " + path;
    return nullptr;
  }
  uint64_t fileSize = 0;
  if (std::fseek(f.get(), 0, SEEK_END) == 0) {
    long end = std::ftell(f.get());
    fileSize = end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  std::rewind(f.get());
  std::vector<ParsedStream> parsed;
  if (!readHeader(f.get(), fileSize, parsed, error)) {
    *error = path + ": " + *error;
    return nullptr;
  }
  f.reset();
  if (parsed.empty()) {
    *error = path + ": no streams";
    return nullptr;
  }
  // FFmpeg must see the same streams, in the same order, for its chunks to be ours.
  auto probe = ffmpeg::openInput(path, "avi", -1, error);
  if (!probe) return nullptr;
  if (probe->nb_streams != parsed.size()) {
    *error = path + ": " + std::to_string(parsed.size()) + " stream headers but " +
             std::to_string(probe->nb_streams) + " demultiplexed streams";
    return nullptr;
  }
  auto file = std::make_unique<AviFile>(AviPassKey());
  file->path_ = path;
  for (size_t i = 0; i < parsed.size(); ++i) {
    AviStreamInfo info = parsed[i].info;
    // The claim is only ever lowered: a header of 1000 frames with 300 in the index becomes 300.
    // The count check above makes streams[i] valid.
    info.length = std::min(plausibleLength(info, fileSize), indexedLength(info, probe->streams[i]));
    // Each stream keeps a reference to *file, which stays good because the object is on the heap
    // and does not move when the pointer is returned.
    file->streams_.push_back(std::make_unique<AviStream>(AviPassKey(), *file, static_cast<int>(i), info,
                                                         std::move(parsed[i].format)));
  }
  return file;
}

}  // namespace quillon
