/*
 * Opens AVI files and hands out the stored bytes of their streams by sample number. AviFile::open
 * takes the stream headers from readAviHeader, checks their number against FFmpeg's and cuts each
 * length to what the index holds; its FFmpeg input serves for that alone. Each AviStream opens the
 * file again at its first read, so streams keep separate positions, and it reaches the path
 * through its AviFile, which must outlive it.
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

// What the file's index holds of a stream, in the stream's samples: a header claiming more
// (its writer stopped early, or it lies) is cut to it. Without an index nothing is known.
uint32_t indexedLength(const AviStreamInfo& info, AVStream* stream) {
  int entries = avformat_index_get_entries_count(stream);
  // The largest value stands for an unknown length: open takes the minimum with it, which leaves
  // the header's claim as it is.
  if (entries <= 0) return std::numeric_limits<uint32_t>::max();
  if (info.fccType == kAviStreamAudio) {
    if (info.sampleSize == 0) return static_cast<uint32_t>(entries);
    // Summed in 64 bits: ten chunks of 4096 bytes at 4 bytes per sample hold 10240 samples.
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
  // Timestamps of AVI video count frames from 0, so a last entry at 249 means 250 frames.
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

AviStream::~AviStream() = default;

int64_t AviStream::sampleToTime(int64_t sample) const {
  if (info_.rate == 0) return 0;
  // Worked in floating point, as the product could overflow 64 bits: sample 30 at rate 30000 and
  // scale 1001 starts at 1001 ms.
  return static_cast<int64_t>(static_cast<double>(sample) * info_.scale * 1000.0 / info_.rate);
}

Status AviStream::read(int64_t first, int64_t count, uint8_t* buffer, size_t bufferBytes, size_t& bytesRead,
                       int64_t& samplesRead) {
  bytesRead = 0;
  samplesRead = 0;
  if (first < 0 || count < 0 || (!buffer && bufferBytes > 0))
    return fail("stream " + std::to_string(number_) + ": read of samples from " + std::to_string(first));
  const uint64_t sampleBytes = info_.sampleSize;  // 0: every chunk is one sample
  auto samplesIn = [&](int size) -> int64_t {
    return sampleBytes ? static_cast<int64_t>(static_cast<uint64_t>(size) / sampleBytes) : 1;
  };
  // Chunks are read forward only, so a request before the current one starts over with a new
  // Reader. With samples 1000 to 1999 at hand, 1500 is served from them, 2500 reads on and 500
  // starts over.
  if (!reader_ || (reader_->havePacket ? first < reader_->packetFirst : first < reader_->nextFirst)) {
    reader_ = std::make_unique<Reader>();
    Result<ffmpeg::FormatContextPtr> opened = ffmpeg::openInput(file_.path(), "avi", number_);
    if (opened) reader_->input = std::move(opened).value();
    if (!reader_->input || !reader_->packet || number_ >= static_cast<int>(reader_->input->nb_streams)) {
      reader_.reset();
      return fail(opened ? "stream " + std::to_string(number_) + " is not demultiplexed" : opened.reason());
    }
  }
  Reader& r = *reader_;
  // Moves to this stream's next chunk that is not empty and numbers it by adding up the samples of
  // those before it, not by timestamps. Read errors are traced and treated as the end.
  auto nextPacket = [&]() -> bool {
    if (r.havePacket) av_packet_unref(r.packet.get());
    r.havePacket = false;
    while (!r.ended) {
      int status = av_read_frame(r.input.get(), r.packet.get());
      if (status < 0) {
        if (status != AVERROR_EOF) trace("AVI stream %d: %s\n", number_, ffmpeg::errorText(status).c_str());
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
    // Passes over whole chunks before first. Afterwards packetFirst <= first < nextFirst holds, on
    // which the offsets below rest.
    while (!r.havePacket || r.nextFirst <= first) {
      if (!nextPacket()) return {};
    }
    // Whole samples only: a chunk-sample is taken whole or not at all.
    int64_t skip = first - r.packetFirst;
    size_t unit = sampleBytes ? sampleBytes : static_cast<size_t>(r.packet->size);
    // With 4-byte samples, a chunk starting at 1000 and first at 1500 give 500 × 4 = 2000 bytes to
    // pass over.
    size_t offset = sampleBytes ? static_cast<size_t>(skip) * unit : 0;
    int64_t available = r.nextFirst - first;
    int64_t fit = static_cast<int64_t>((bufferBytes - bytesRead) / unit);
    int64_t take = std::min({available, count - samplesRead, fit});
    // The next sample does not fit in the buffer; the chunk stays held for the read that follows.
    if (take <= 0) break;
    size_t n = static_cast<size_t>(take) * unit;
    std::memcpy(buffer + bytesRead, r.packet->data + offset, n);
    bytesRead += n;
    samplesRead += take;
    first += take;
  }
  return {};
}

AviStream* AviFile::stream(int number) {
  if (number < 0 || number >= streamCount()) return nullptr;
  return streams_[static_cast<size_t>(number)].get();
}

AviFile::~AviFile() = default;

Result<std::unique_ptr<AviFile>> AviFile::open(const std::string& path) {
  Result<AviHeader> read = readAviHeader(path);
  if (!read) return std::move(read).failure();
  AviHeader header = std::move(read).value();
  // FFmpeg must see the same streams, in the same order, for its chunks to be ours.
  Result<ffmpeg::FormatContextPtr> opened = ffmpeg::openInput(path, "avi", -1);
  if (!opened) return std::move(opened).failure();
  const ffmpeg::FormatContextPtr probe = std::move(opened).value();
  if (probe->nb_streams != header.streams.size())
    return fail(path + ": " + std::to_string(header.streams.size()) + " stream headers but " +
                std::to_string(probe->nb_streams) + " demultiplexed streams");
  auto file = std::make_unique<AviFile>(AviPassKey());
  file->path_ = path;
  for (size_t i = 0; i < header.streams.size(); ++i) {
    AviStreamInfo info = header.streams[i].info;
    info.length = std::min(info.length, indexedLength(info, probe->streams[i]));
    // Each stream keeps a reference to *file, which stays good when open returns, since the
    // unique_ptr hands over the same object.
    file->streams_.push_back(std::make_unique<AviStream>(AviPassKey(), *file, static_cast<int>(i), info,
                                                         std::move(header.streams[i].format)));
  }
  return file;
}

}  // namespace quillon
