#include "sources/AviSource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/PackedDib.h"
#include "base/Trace.h"
#include "platform/AviAudioCodec.h"
#include "platform/AviFile.h"
#include "platform/ConversionRoom.h"

namespace quillon {

using namespace source_status;

namespace {
constexpr double kMinFrameRate = 0.001, kMaxFrameRate = 1e6;

/// A decoded picture converted, where finish is called, into the record getFrame fills.
class AviPendingFrame final : public PendingFrame {
 public:
  AviPendingFrame(std::unique_ptr<AviPicture> picture, int index)
      : picture_(std::move(picture)), index_(index) {}

  using PendingFrame::finish;
  int finish(VideoFrame& frame, FinishTools& tools) override {
    const int width = picture_->width(), height = picture_->height();
    const size_t stride = PackedDib::rowStride(width, 24);
    const size_t bytes = stride * static_cast<size_t>(height);  // the reader checked its size
    // Room for the converter to write the picture in place: a little more than its rows.
    const size_t room = std::max(bytes, conversionRoom(width, height));
    frame.frameIndex = index_;
    frame.pixels.reset(new (std::nothrow) uint8_t[room]);
    if (!frame.pixels) return kNoMemory;
    if (Status converted =
            picture_->convertTo(frame.pixels.get(), stride, room, tools.get<AviPictureTools>());
        !converted) {
      trace("AVI frame %d: %s\n", index_, converted.reason().c_str());
      frame.pixels.reset();
      return kAviFrameFailed;
    }
    frame.describe24(width, height, stride, bytes);
    picture_.reset();  // the decoder's buffers go back as soon as they are converted
    return kOk;
  }

 private:
  std::unique_ptr<AviPicture> picture_;
  int index_;
};

}  // namespace

AviSource::AviSource() {
  // The media layer is linked into the program: there is no older run time to fall short of.
  platformReady_ = 1;
}

AviSource::~AviSource() { close(); }

void AviSource::close() {
  // Taken down in the reverse order of open(): the readers came from the streams, and the streams
  // came from aviFile_, which therefore goes last.
  for (auto& reader : frameReaders_) reader.reset();
  if (pcmPrepared_) releasePcm();
  pcmPrepared_ = 0;
  // releasePcm leaves this set. It is cleared after that call so that the next file's sound gets
  // its own attempt in preparePcm.
  pcmFailed_ = false;
  for (auto& stream : streams_) stream = nullptr;
  videoStream_ = nullptr;
  videoStreamIndex_ = -1;
  audioStream_ = nullptr;
  aviFile_.reset();
  streamCount_ = 0;
}

int AviSource::open(const char* path) {
  if (!platformReady_) return kPlatformUnusable;
  if (!path) return kNoPath;
  path_ = path;
  hasPath_ = true;
  conversionStages_ = 0;
  failure_.clear();
  audioFailure_.clear();
  Result<std::unique_ptr<AviFile>> file = AviFile::open(path_);
  if (!file) {
    trace("AVI: %s\n", file.reason().c_str());
    return kAviCannotOpen;
  }
  if (videoStream_ || aviFile_) close();
  isOpen_ = 0;
  aviFile_ = std::move(file).value();
  // Streams past the tenth are not looked at.
  streamCount_ = std::min(aviFile_->streamCount(), kMaxStreams);
  for (int i = 0; i < streamCount_; ++i) streams_[i] = aviFile_->stream(i);

  for (int i = 0; i < streamCount_; ++i) {
    const AviStreamInfo& info = streams_[i]->info();
    if (info.fccType == kAviStreamVideo && !videoStream_) {
      frameCount_ = static_cast<int>(info.length);
      frameRect_[0] = info.frameRect[0];
      frameRect_[1] = info.frameRect[1];
      frameRect_[2] = info.frameRect[2];
      frameRect_[3] = info.frameRect[3];
      // A stream without a sensible rate has no frame times; it counts as a stream no reader
      // can open. Time-lapse clips of a frame a minute and high-speed ones stay well inside.
      double fps = info.scale ? static_cast<double>(info.rate) / info.scale : 0;
      if (!(fps >= kMinFrameRate && fps <= kMaxFrameRate)) {
        trace("AVI stream %d: rate %u / %u\n", i, info.rate, info.scale);
        break;
      }
      Result<std::unique_ptr<AviFrameReader>> reader =
          streams_[i]->openFrameReader(static_cast<int>(std::min(decodeThreads_, 64u)));
      if (!reader) {
        trace("AVI: %s\n", reader.reason().c_str());
        failure_ = reader.reason();
        break;
      }
      frameReaders_[i] = std::move(reader).value();
      videoStream_ = streams_[i];
      videoStreamIndex_ = i;
    } else if (info.fccType == kAviStreamAudio && !audioStream_) {
      audioStream_ = streams_[i];
    }
  }
  if (!videoStream_) return kAviNoVideo;
  isOpen_ = 1;
  return kOk;
}

// Checks an index for getFrame and fetchFrame. A null result always comes with the reason in
// status.
AviFrameReader* AviSource::readerFor(VideoFrame& frame, int index, int& status) {
  status = kOk;
  if (!isOpen_) {
    status = kNotOpen;
    return nullptr;
  }
  if (index > getLastFrameIndex()) {
    status = kFrameOutOfRange;
    return nullptr;
  }
  // Recorded before the next check, so an index ahead of the stream's start is noted although the
  // call fails. One past the last frame is not.
  currentFrame_ = index;
  frame.frameIndex = index;
  AviFrameReader* reader = frameReaders_[videoStreamIndex_].get();
  if (!reader || index < static_cast<int64_t>(videoStream_->info().start) || index < 0) {
    status = kAviFrameFailed;
    return nullptr;
  }
  return reader;
}

int AviSource::getFrame(VideoFrame& frame, int index) {
  int status = kOk;
  AviFrameReader* reader = readerFor(frame, index, status);
  if (!reader) return status;
  size_t size = 0;
  const Result<const uint8_t*> delivered = reader->getFrame(index, size);
  if (!delivered || size < BitmapInfoHeader::kSize) return kAviFrameFailed;
  const uint8_t* picture = *delivered;
  sourcePicture_ = picture;
  sourcePictureSize_ = size;
  sourceBitsPerPixel_ = BitmapInfoHeader::read(picture).biBitCount;
  status = fillFrame(frame);
  // The picture belongs to the reader and changes with its next frame.
  sourcePicture_ = nullptr;
  sourcePictureSize_ = 0;
  return status != kOk ? kNoMemory : kOk;
}

VideoSource::DecodingMemory AviSource::decodingMemory() {
  int width = 0, height = 0;
  if (getFrameSize(width, height) != source_status::kOk || width <= 0 || height <= 0) return {};
  const uint64_t rows = uint64_t{PackedDib::rowStride(width, 24)} * static_cast<uint64_t>(height);
  DecodingMemory memory;
  // A picture waits as decoded, 32-bit RGB at most; a thread that finishes pictures keeps a
  // decoder of its own and a scratch picture for converting.
  memory.perPicture = rows * 4 / 3;
  memory.perThread = 2 * rows;
  memory.decoders = 4 * rows;
  // With threads, the frame reader of a large clip may decode keyframe groups ahead: at most 96
  // pictures of 4:2:0 in flight, half a row picture each, and a decoder with its references per
  // thread (16 at most).
  if (decodeThreads_ > 1 && int64_t{width} * height >= 1280 * 720)
    memory.decoders += (96 + 4 * uint64_t{std::min(decodeThreads_, 16u)}) * (rows / 2);
  return memory;
}

int AviSource::fetchFrame(VideoFrame& frame, std::unique_ptr<PendingFrame>& pending, int index) {
  pending.reset();
  int status = kOk;
  AviFrameReader* reader = readerFor(frame, index, status);
  if (!reader) return status;
  Result<std::unique_ptr<AviPicture>> fetched = reader->fetchPicture(index);
  if (!fetched) return kAviFrameFailed;
  std::unique_ptr<AviPicture> picture = std::move(fetched).value();
  // What getFrame's packed picture would say of its depth: the reader always converts to 24 bits.
  sourceBitsPerPixel_ = 24;
  pending = std::make_unique<AviPendingFrame>(std::move(picture), index);
  return kOk;
}

int AviSource::getFrameSize(int& width, int& height) {
  if (!isOpen_ || !videoStream_) return kNotOpen;
  const std::vector<uint8_t>& format = videoStream_->format();
  // A format too short for a header is answered like a file that is not open.
  if (format.size() < BitmapInfoHeader::kSize) return kNotOpen;
  BitmapInfoHeader header = BitmapInfoHeader::read(format.data());
  width = header.biWidth;
  // Frames come out bottom-up whichever way the file stores them.
  height = std::abs(header.biHeight);
  return kOk;
}

int AviSource::getFrameBufferSize() {
  unsigned bits = static_cast<unsigned>(sourceBitsPerPixel_);
  unsigned right = static_cast<unsigned>(frameRect_[2]), bottom = static_cast<unsigned>(frameRect_[3]);
  // Rows are rounded up to whole 4-byte words. At 24 bits with right 101 and bottom 100: 2424 + 31
  // = 2455, shifted to 76 words, is 304 bytes a row and 30400 in all.
  return static_cast<int>(((bits * right + 31) >> 5) * 4 * bottom);
}

int AviSource::describeVideo(std::string& text) {
  if (!isOpen_ || !videoStream_) return kNotOpen;
  const std::vector<uint8_t>& format = videoStream_->format();
  BitmapInfoHeader header = BitmapInfoHeader::read(format.data());
  const AviStreamInfo& info = videoStream_->info();
  // Unsigned 32-bit arithmetic throughout, as the stream header's fields are.
  uint32_t whole = info.rate / info.scale;
  // For 30000 / 1001 the whole part is 29, and 30000000 / 1001 = 29970 leaves 970, printed as
  // 29.970.
  uint32_t thousandths = info.rate * 1000u / info.scale % 1000u;
  char line[160];
  std::snprintf(line, sizeof line, "%d x %d, %d Bits, %ld Frames, %3d.%03d Frames/Sec", header.biWidth,
                header.biHeight, header.biBitCount, static_cast<long>(info.length), static_cast<int>(whole),
                static_cast<int>(thousandths));
  text = line;
  return kOk;
}

int AviSource::getDuration(double& seconds) {
  if (!isOpen_ || !videoStream_) return kNotOpen;
  // Frames count from 0, so the time of sample number length is where the last frame ends.
  // sampleToTime answers in milliseconds, hence the factor.
  seconds = static_cast<double>(videoStream_->sampleToTime(videoStream_->info().length)) * 0.001;
  return kOk;
}

// The depth of the picture last delivered, while describeVideo gives the depth stored in the file.
int AviSource::getBitsPerPixel() { return sourceBitsPerPixel_; }

int AviSource::getFrameRate(float& framesPerSecond) {
  if (!isOpen_ || !videoStream_) return kNotOpen;
  const AviStreamInfo& info = videoStream_->info();
  framesPerSecond = static_cast<float>(static_cast<long double>(info.rate) / info.scale);
  return kOk;
}

int AviSource::frameToMilliseconds(int index, int& milliseconds) {
  if (!isOpen_ || !videoStream_) return kNotOpen;
  milliseconds = static_cast<int>(videoStream_->sampleToTime(index));
  return kOk;
}

int AviSource::videoSeekCount() const {
  // The index is -1 while no video stream is chosen, and must not reach the array.
  const AviFrameReader* reader = videoStreamIndex_ >= 0 ? frameReaders_[videoStreamIndex_].get() : nullptr;
  return reader ? reader->seekCount() : 0;
}

}  // namespace quillon
