// The audio half of AviSource: the first audio stream as stored, or as PCM through the
// platform's sound decoder.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "base/LittleEndian.h"
#include "base/Trace.h"
#include "platform/AviAudioCodec.h"
#include "platform/AviFile.h"
#include "sources/AviSource.h"

namespace quillon {
namespace {

using namespace source_status;

constexpr size_t kFormatBufferBytes = 1024;
constexpr int kMinReadBlockBytes = 0x8000;
// A header claiming gigabytes per second must not make us allocate that much.
constexpr int kMaxReadBlockBytes = 8 << 20;
// Room kept in the PCM buffer for what a decoder carries over from the block before.
constexpr int64_t kPcmMarginFrames = 16384;

/// The stored format as AVIStreamReadFormat hands it out: at most 1024 bytes, and at least the
/// 16 of the PCM form (missing bytes read as 0).
std::vector<uint8_t> readFormat(const AviStream& stream) {
  const std::vector<uint8_t>& stored = stream.format();
  std::vector<uint8_t> bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                  stored.size(), kFormatBufferBytes)));
  if (bytes.size() < 18) bytes.resize(18, 0);
  return bytes;
}

/// Fields of a WAVEFORMATEX (18 + cbSize bytes; the 16-byte PCM form has no cbSize).
WaveFormat toWaveFormat(const std::vector<uint8_t>& b) {
  WaveFormat f;
  f.formatTag = getU16(b.data());
  f.channels = getU16(b.data() + 2);
  f.samplesPerSec = getU32(b.data() + 4);
  f.avgBytesPerSec = getU32(b.data() + 8);
  f.blockAlign = getU16(b.data() + 12);
  f.bitsPerSample = getU16(b.data() + 14);
  size_t extra = std::min<size_t>(getU16(b.data() + 16), b.size() - 18);
  f.extra.assign(b.begin() + 18, b.begin() + 18 + static_cast<std::ptrdiff_t>(extra));
  return f;
}

/// The record cut to 18 + cbSize bytes, as the conversion keeps its copies.
std::vector<uint8_t> ownCopy(const std::vector<uint8_t>& b) {
  size_t size = std::min(b.size(), 18 + size_t{getU16(b.data() + 16)});
  return std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace

int AviSource::describeAudio(std::string& text) {
  if (!isOpen_) return kNotOpen;
  if (!audioStream_) return kNoAudio;
  WaveFormat f = toWaveFormat(readFormat(*audioStream_));
  unsigned bits = f.samplesPerSec && f.channels ? f.avgBytesPerSec * 8u / f.samplesPerSec / f.channels : 0;
  const char* layout = f.channels == 1 ? "Mono" : "Stereo";
  const char* kind = f.formatTag == 1 ? "PCM, " : f.formatTag == 2 ? "ADPCM, " : "Compressed ";
  char line[96];
  std::snprintf(line, sizeof line, "%s%dHz, %dBit, %s", kind, static_cast<int>(f.samplesPerSec),
                static_cast<int>(bits), layout);
  text = line;
  return kOk;
}

int AviSource::audioSampleToMilliseconds(int sample, int& milliseconds) {
  if (!isOpen_ || !audioStream_) return kNotOpen;
  if (conversionStages_ == 0) {
    milliseconds = static_cast<int>(audioStream_->sampleToTime(sample));
    return kOk;
  }
  int count, channels, bits, rate;
  int status = getAudioFormat(count, channels, bits, rate, 1);
  if (status != kOk) return status;
  if (rate <= 0) return kNotAvailable;
  milliseconds = static_cast<int>(static_cast<double>(sample) / rate * 1000.0);
  return kOk;
}

int AviSource::getAudioFormat(int& sampleCount, int& channels, int& bitsPerSample, int& samplesPerSecond,
                              int asPcm) {
  if (!isOpen_) return kNotOpen;
  if (!audioStream_) return kNoAudio;
  uint32_t length = audioStream_->info().length;
  if (asPcm) {
    if (!pcmPrepared_) preparePcm();
    if (pcmFailed_) return kNotAvailable;
    WaveFormat f = toWaveFormat(audioFormats_[conversionStages_ == 1 ? 1 : 0]);
    channels = f.channels;
    bitsPerSample = f.bitsPerSample;
    samplesPerSecond = static_cast<int>(f.samplesPerSec);
    double count = length / streamSamplesPerPcmSample_;
    sampleCount =
        count < std::numeric_limits<int>::max() ? static_cast<int>(count) : std::numeric_limits<int>::max();
    return kOk;
  }
  WaveFormat f = toWaveFormat(readFormat(*audioStream_));
  channels = f.channels;
  bitsPerSample = f.bitsPerSample;
  samplesPerSecond = static_cast<int>(f.samplesPerSec);
  sampleCount = static_cast<int>(length);
  return kOk;
}

media::StatedSound AviSource::statedSound() {
  if (!isOpen_ || !audioStream_) return {};
  // From the headers alone: a compressed stream's length is known exactly only once it has been
  // decoded, and that is the work the statement is weighed before.
  const WaveFormat f = toWaveFormat(readFormat(*audioStream_));
  const AviStreamInfo& info = audioStream_->info();
  media::StatedSound stated;
  stated.rate = static_cast<int>(std::min<uint32_t>(f.samplesPerSec, INT_MAX));
  stated.channels = std::clamp<int>(f.channels, 1, 2);
  // PCM as stored is read by its block count; other sound by the stream's rate, as preparePcm
  // counts it.
  const bool storedPcm = f.formatTag == WaveFormat::kPcm && f.blockAlign == f.channels * f.bitsPerSample / 8;
  if (storedPcm && f.samplesPerSec > 0)
    stated.seconds = static_cast<double>(info.length) / f.samplesPerSec;
  else if (info.scale > 0 && info.rate > 0)
    stated.seconds = static_cast<double>(info.length) * info.scale / info.rate;
  return stated;
}

int AviSource::getWaveFormat(WaveFormat& format, int& byteSize) {
  if (!isOpen_) return kNotOpen;
  if (!audioStream_) return kNoAudio;
  if (conversionStages_ == 0) {
    std::vector<uint8_t> bytes = readFormat(*audioStream_);
    if (byteSize >= 0 && static_cast<size_t>(byteSize) < bytes.size()) bytes.resize(std::max(byteSize, 18));
    format = toWaveFormat(bytes);
    byteSize = static_cast<int>(std::min(audioStream_->format().size(), kFormatBufferBytes));
    return kOk;
  }
  format = toWaveFormat(audioFormats_[1]);
  format.extra.clear();
  byteSize = 18;
  return kOk;
}

void AviSource::preparePcm() {
  pcmPrepared_ = 1;
  pcmFailed_ = true;  // until every step below succeeded
  audioBuffers_[0].reset();
  audioBuffers_[1].reset();
  audioBufferSizes_[0] = audioBufferSizes_[1] = 0;
  streamSamplesPerPcmSample_ = 1.0;
  decodedFirst_ = -1;
  decodedCount_ = 0;

  std::vector<uint8_t> stored = readFormat(*audioStream_);
  WaveFormat f = toWaveFormat(stored);
  // PCM the sound track can take goes out as stored. Other PCM (more than two channels, 24 or
  // 32 bits, floating point) is converted like any compressed format.
  if (f.formatTag == WaveFormat::kPcm && (f.channels == 1 || f.channels == 2) &&
      (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.blockAlign == f.channels * f.bitsPerSample / 8) {
    conversionStages_ = 0;
    audioFormats_[0] = ownCopy(stored);
    pcmFailed_ = false;
    return;
  }
  Result<std::vector<uint8_t>> suggested = suggestPcmFormat(stored);
  audioFailure_ = suggested.reason();
  if (!suggested) {
    trace("AVI sound format %u cannot be decoded\n", f.formatTag);
    return;
  }
  const std::vector<uint8_t>& pcm = *suggested;
  WaveFormat p = toWaveFormat(pcm);
  audioFormats_[0] = ownCopy(stored);
  audioFormats_[1] = pcm;
  conversionStages_ = 1;

  // One second of stored sound in whole blocks, and at least 32 KiB. Writers of variable-rate
  // sound (MP3 among them) leave the byte rate 0 and may give any block alignment: the blocks
  // are then 32 KiB, and the length comes from the stream header's rate and scale.
  if (p.avgBytesPerSec == 0 || p.blockAlign == 0) {
    trace("AVI sound format %u gives no PCM format\n", f.formatTag);
    releasePcm();
    return;
  }
  const int64_t align = std::max<int64_t>(f.blockAlign, 1);
  int64_t block = f.avgBytesPerSec - f.avgBytesPerSec % align;
  if (block == 0) block = align;
  if (block < kMinReadBlockBytes) block *= (kMinReadBlockBytes + block - 1) / block;
  if (block > kMaxReadBlockBytes) block = std::max<int64_t>(kMaxReadBlockBytes / align * align, align);
  readBlockBytes_ = static_cast<int>(block);
  audioBufferSizes_[0] = readBlockBytes_;

  Result<std::unique_ptr<AviAudioCodec>> codec = AviAudioCodec::open(audioFormats_[0], audioFormats_[1]);
  acmStream_ = codec ? std::move(codec).value() : nullptr;
  size_t pcmBytes = acmStream_ ? acmStream_->pcmBytesFor(static_cast<size_t>(readBlockBytes_)) : 0;
  if (!acmStream_ || pcmBytes == 0 || pcmBytes > static_cast<size_t>(std::numeric_limits<int>::max())) {
    trace("AVI sound: %s\n",
          codec.reason().empty() ? "no room for the decoded sound" : codec.reason().c_str());
    releasePcm();
    return;
  }
  audioBufferSizes_[1] = static_cast<int>(pcmBytes);
  audioBuffers_[0].reset(new (std::nothrow) uint8_t[static_cast<size_t>(audioBufferSizes_[0])]);
  audioBuffers_[1].reset(new (std::nothrow) uint8_t[static_cast<size_t>(audioBufferSizes_[1])]);
  if (!audioBuffers_[0] || !audioBuffers_[1]) {
    releasePcm();
    return;
  }
  const AviStreamInfo& info = audioStream_->info();
  if (info.scale > 0 && info.rate > 0) {
    // The stream header's rate counts the stream's own samples (blocks or chunks) per second.
    // Writers keep it right, while many put a nominal figure in nAvgBytesPerSec.
    streamSamplesPerPcmSample_ = static_cast<double>(info.rate) / info.scale / p.samplesPerSec;
  } else if (f.avgBytesPerSec > 0) {
    streamSamplesPerPcmSample_ = (static_cast<double>(f.avgBytesPerSec) / p.avgBytesPerSec) *
                                 (static_cast<double>(p.blockAlign) / static_cast<double>(align));
  } else {
    trace("AVI sound format %u gives neither a stream rate nor a byte rate\n", f.formatTag);
    releasePcm();
    return;
  }
  if (!(streamSamplesPerPcmSample_ > 0) || !std::isfinite(streamSamplesPerPcmSample_)) {
    releasePcm();
    return;
  }
  streamNext_ = 0;
  pcmFailed_ = false;
  decodableFrames_ = countDecodableFrames();
  // A header whose rate and scale promise far more than the stream decodes to is not believed:
  // the sound is as long as what decodes, and the stream's samples are spread over that.
  const double claimed = info.length / streamSamplesPerPcmSample_;
  if (decodableFrames_ > 0 && claimed > static_cast<double>(decodableFrames_) + p.samplesPerSec) {
    trace("AVI sound: the header claims %.0f samples, the stream decodes to %lld\n", claimed,
          static_cast<long long>(decodableFrames_));
    streamSamplesPerPcmSample_ = static_cast<double>(info.length) / static_cast<double>(decodableFrames_);
  }
}

int64_t AviSource::countDecodableFrames() {
  const int64_t frameBytes = int64_t{toWaveFormat(audioFormats_[1]).blockAlign};
  if (frameBytes <= 0 || !restartPcm()) return -1;
  int64_t frames = 0;
  // Every stored byte is read once and decoded; the PCM is only counted.
  for (int64_t next = 0;;) {
    size_t got = 0;
    int64_t gotSamples = 0;
    if (!audioStream_->read(next, std::numeric_limits<int32_t>::max(), audioBuffers_[0].get(),
                            static_cast<size_t>(audioBufferSizes_[0]), got, gotSamples) ||
        gotSamples <= 0)
      break;
    next += gotSamples;
    for (const uint8_t* in = audioBuffers_[0].get();; got = 0) {
      size_t made = 0;
      if (!acmStream_->convert(in, got, audioBuffers_[1].get(), static_cast<size_t>(audioBufferSizes_[1]),
                               made))
        return -1;
      frames += static_cast<int64_t>(made) / frameBytes;
      if (made < static_cast<size_t>(audioBufferSizes_[1])) break;
    }
  }
  decodedFirst_ = -1;  // the next read starts the decoder afresh
  return frames;
}

void AviSource::releasePcm() {
  acmStream_.reset();
  for (int i = 0; i < 2; ++i) {
    audioFormats_[i].clear();
    audioBuffers_[i].reset();
    audioBufferSizes_[i] = 0;
  }
  conversionStages_ = 0;
  streamSamplesPerPcmSample_ = 1.0;
  decodedFirst_ = -1;
  decodedCount_ = 0;
  decodableFrames_ = -1;
  pcmFailed_ = true;
}

bool AviSource::restartPcm() {
  // The decoder carries state from block to block; starting the stream again needs a fresh one.
  Result<std::unique_ptr<AviAudioCodec>> codec = AviAudioCodec::open(audioFormats_[0], audioFormats_[1]);
  acmStream_ = codec ? std::move(codec).value() : nullptr;
  streamNext_ = 0;
  return acmStream_ != nullptr;
}

int AviSource::readAudio(int firstSample, int sampleCount, uint8_t* buffer, int bufferSize, int& bytesRead,
                         int& samplesRead, int asPcm) {
  if (!isOpen_) return kNotOpen;
  if (!audioStream_) return kNoAudio;
  if (asPcm && !pcmPrepared_) preparePcm();
  if (asPcm && pcmFailed_) return kNotAvailable;
  if (firstSample < 0 || sampleCount < 0 || bufferSize < 0 || (!buffer && bufferSize > 0))
    return kNotAvailable;
  if (!asPcm || conversionStages_ == 0) {
    size_t bytes = 0;
    int64_t samples = 0;
    if (!audioStream_->read(firstSample, sampleCount, buffer, static_cast<size_t>(bufferSize), bytes,
                            samples))
      return kNotAvailable;
    bytesRead = static_cast<int>(bytes);
    samplesRead = static_cast<int>(samples);
    return kOk;
  }
  return readPcm(firstSample, sampleCount, buffer, bufferSize, bytesRead, samplesRead);
}

int AviSource::readPcm(int64_t first, int64_t count, uint8_t* buffer, int64_t bufferSize, int& bytesRead,
                       int& samplesRead) {
  int total, channels, bits, rate;
  if (getAudioFormat(total, channels, bits, rate, 1) != kOk) return kNotAvailable;
  const int64_t frameBytes = int64_t{bits} * channels / 8;
  if (frameBytes <= 0) return kNotAvailable;
  const WaveFormat stored = toWaveFormat(audioFormats_[0]);
  const uint32_t storedBits = stored.bitsPerSample * uint32_t{stored.channels};
  const bool chunkSamples = audioStream_->info().sampleSize == 0;
  bytesRead = 0;
  samplesRead = 0;
  const int64_t end = std::min<int64_t>(total, first + count);
  int64_t remaining = bufferSize;

  while (first < end && remaining >= frameBytes) {
    if (decodedFirst_ > first) decodedFirst_ = -1;
    while (decodedFirst_ < 0 || first >= decodedFirst_ + decodedCount_) {
      if (decodedFirst_ < 0) {
        if (!restartPcm()) return kNotAvailable;
        decodedFirst_ = 0;
      } else {
        decodedFirst_ += decodedCount_;
      }
      decodedCount_ = 0;
      // Blocks follow each other in the stream; only the PCM count comes from the ratio, and
      // from the running total so that truncation does not add up from block to block.
      int64_t samplesWanted = storedBits > 0 && !chunkSamples
                                  ? static_cast<int64_t>(readBlockBytes_ / (storedBits * 0.125))
                                  : readBlockBytes_;
      // Never more than the PCM buffer can take, whatever the stored format claims.
      int64_t pcmRoom = audioBufferSizes_[1] / frameBytes - kPcmMarginFrames;
      samplesWanted = std::clamp<int64_t>(
          static_cast<int64_t>(static_cast<double>(pcmRoom) * streamSamplesPerPcmSample_), 1, samplesWanted);
      size_t got = 0;
      int64_t gotSamples = 0;
      if (!audioStream_->read(streamNext_, samplesWanted, audioBuffers_[0].get(),
                              static_cast<size_t>(audioBufferSizes_[0]), got, gotSamples))
        return kNotAvailable;
      // At or past the end of the stream: nothing more will come.
      if (gotSamples == 0) return kOk;
      streamNext_ += gotSamples;
      int64_t windowEnd = static_cast<int64_t>(static_cast<double>(streamNext_) / streamSamplesPerPcmSample_);
      decodedCount_ = std::clamp<int64_t>(windowEnd - decodedFirst_, 0, audioBufferSizes_[1] / frameBytes);
      size_t want = static_cast<size_t>(decodedCount_ * frameBytes), made = 0;
      if (Status converted =
              acmStream_->convert(audioBuffers_[0].get(), got, audioBuffers_[1].get(), want, made);
          !converted) {
        trace("AVI sound: %s\n", converted.reason().c_str());
        decodedFirst_ = -1;
        return kNotAvailable;
      }
      // What the decoder has not produced yet (its start-up delay) plays as silence.
      uint8_t silence = bits == 8 ? 0x80 : 0;
      std::memset(audioBuffers_[1].get() + made, silence, want - made);
    }
    int64_t n = std::min({remaining / frameBytes, decodedFirst_ + decodedCount_ - first, end - first});
    std::memcpy(buffer, audioBuffers_[1].get() + (first - decodedFirst_) * frameBytes,
                static_cast<size_t>(n * frameBytes));
    buffer += n * frameBytes;
    first += n;
    remaining -= n * frameBytes;
    bytesRead += static_cast<int>(n * frameBytes);
    samplesRead += static_cast<int>(n);
  }
  return kOk;
}

}  // namespace quillon
