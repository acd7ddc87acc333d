/*
 * Serves a clip's pictures and sound from a media::MediaFile, opened from a path or from bytes in
 * memory. Both ways of opening run through adopt and opened, which reset what the last clip left
 * behind. getFrame decodes and converts a picture at once, while fetchFrame and the finisher leave
 * the conversion to a MediaPendingFrame that another thread may finish. Sound is loaded at the
 * first request that needs it and fitted to the length of the pictures, so useOutputGrid, which
 * changes that length, discards a sound already fitted.
 */
#include "sources/MediaSource.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "base/Checked.h"
#include "base/Limits.h"
#include "base/PackedDib.h"
#include "base/Trace.h"
#include "platform/ConversionRoom.h"
#include "platform/MediaFile.h"

namespace quillon {

// A ticket finished anywhere but its pool answers with this, which base/ cannot name itself.
static_assert(TicketFrame::kNotAvailable == source_status::kNotAvailable);

namespace {

using namespace source_status;

}  // namespace

MediaSource::MediaSource() = default;
MediaSource::~MediaSource() = default;

int MediaSource::open(const char* path) {
  // A null path is refused before anything is reset, so a clip already open stays usable.
  if (!path) return kNoPath;
  file_.reset();
  isOpen_ = 0;
  path_ = path;
  hasPath_ = true;
  inMemory_ = false;
  adopt(media::MediaFile::open(path_));
  return opened();
}

int MediaSource::openBytes(std::span<const uint8_t> bytes) {
  file_.reset();
  isOpen_ = 0;
  path_.clear();
  hasPath_ = false;
  // The span is kept without copying because loadSound and statedSound read the same bytes again
  // later.
  bytes_ = bytes;
  inMemory_ = true;
  adopt(media::MediaFile::openBytes(bytes));
  return opened();
}

// A failed result leaves file_ alone, so callers reset it beforehand; opened() tells failure by
// file_ being null.
void MediaSource::adopt(Result<std::unique_ptr<media::MediaFile>> file) {
  if (file)
    file_ = std::move(file).value();
  else
    error_ = file.reason();
}

int MediaSource::opened() {
  gridRate_ = 0;
  gridFrames_ = 0;
  // Sound and grid belong to the previous clip and are cleared even when opening failed.
  sound_ = PcmSoundTrack{};
  soundFitted_ = false;
  if (!file_) {
    trace("media clip: %s\n", error_.c_str());
    return kNotOpen;
  }
  error_.clear();
  frameCount_ = file_->pictureCount();
  frameRect_[0] = frameRect_[1] = 0;
  frameRect_[2] = file_->width();
  frameRect_[3] = file_->height();
  // The file learns the thread count here and nowhere else, so a count set after opening has no
  // effect until the next open.
  file_->setDecodeThreads(static_cast<int>(decodeThreads_));
  isOpen_ = 1;
  return kOk;
}

int MediaSource::picturesDecodedApart() const { return isOpen_ ? file_->picturesDecodedApart() : 0; }

std::string MediaSource::videoCodec() const { return isOpen_ ? file_->codecName() : std::string(); }

bool MediaSource::deliverPicturesAt(int width, int height) {
  // The rectangle follows only once the file has accepted the size; a refusal leaves it unchanged.
  if (!isOpen_ || !file_->setDeliveredSize(width, height)) return false;
  frameRect_[2] = width;
  frameRect_[3] = height;
  return true;
}

// Fills `pictures` with the picture to show at each output frame from firstFrame on. At 25 frames
// per second with gridFrames_ 100.6 and firstFrame 10, the table gets 100 − 10 = 90 entries, and
// entry 0 is the picture shown at output frame 10, 0.4 s into the clip. outputFrames is still
// 100.6: it is neither rounded nor reduced by the first frame.
bool MediaSource::useOutputGrid(unsigned outputRate, int firstFrame, double& outputFrames,
                                std::vector<int>& pictures) {
  if (!isOpen_ || outputRate == 0) return false;
  const int first = std::max(firstFrame, 0);
  gridRate_ = outputRate;
  gridFrames_ = file_->framesAt(media::FrameRate{outputRate, 1});
  outputFrames = gridFrames_;
  // A clip shorter than one output frame still shows its first picture; one longer than the
  // table is refused by its length anyway, so the table covers every frame that is written.
  constexpr double kMostFrames = kMostOutputFrames + 1.0;
  // Clamping happens on the double, before the cast, because casting a value beyond int's range is
  // undefined. A length of 0.4 frames floors to 0 and is raised to 1.
  const auto frames = static_cast<int>(std::clamp(std::floor(gridFrames_) - first, 1.0, kMostFrames));
  pictures.resize(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    pictures[static_cast<size_t>(i)] =
        file_->pictureShownAt(int64_t{first} + i, media::FrameRate{outputRate, 1});
  file_->setWantedPictures(pictures);
  // A sound fitted to other pictures is fitted again.
  if (soundFitted_) {
    // The track is replaced as a whole, so the next loadSound loads it afresh and takes its length
    // from the grid set above.
    sound_ = PcmSoundTrack{};
    soundFitted_ = false;
  }
  return true;
}

VideoSource::DecodingMemory MediaSource::decodingMemory() {
  if (!file_) return {};
  // At 24 bits a pixel takes 3 bytes, so 1920 x 1080 gives 5760 x 1080 = 6,220,800 bytes. The
  // product is formed in 64 bits.
  const uint64_t rows =
      uint64_t{PackedDib::rowStride(file_->width(), 24)} * static_cast<uint64_t>(file_->height());
  // A picture waits as the decoder made it, at its stored size; each thread's converter keeps a
  // scratch picture of the delivered size.
  return {.decoders = file_->decoderBytes() + file_->groupBytes(),
          .perPicture = file_->decodedPictureBytes(),
          .perThread = rows};
}

namespace {

/// Sizes `frame` for one picture and gives it its rows: 0 or kNoMemory.
int allocateRows(VideoFrame& frame, int index, int width, int height) {
  frame.frameIndex = index;
  const size_t stride = PackedDib::rowStride(width, 24);
  const auto bytes = checkedMul(stride, static_cast<size_t>(height));
  // Room for the converter to write the picture in place: a little more than its rows.
  const size_t room = conversionRoom(width, height);
  // `bytes` is empty when the product overflowed, so it has to be tested before it is
  // dereferenced.
  if (!bytes || *bytes > kMaxPictureBytes || room < *bytes) return kNoMemory;
  // The rows are left uninitialised; a picture whose conversion fails must therefore drop them
  // rather than hand them on.
  frame.pixels.reset(new (std::nothrow) uint8_t[room]);
  if (!frame.pixels) return kNoMemory;
  // The record is given the size of the rows alone, not of the larger buffer, so the extra room
  // never counts as picture data.
  frame.describe24(width, height, stride, *bytes);
  return kOk;
}

}  // namespace

int MediaSource::allocate(VideoFrame& frame, int index) const {
  return allocateRows(frame, index, file_->width(), file_->height());
}

int MediaSource::getFrame(VideoFrame& frame, int index) {
  if (!isOpen_) return kNotOpen;
  if (index < 0 || index >= frameCount_) return kFrameOutOfRange;
  // The current frame moves before decoding, so it names the requested picture even if that
  // picture fails.
  currentFrame_ = index;
  if (const int status = allocate(frame, index); status != kOk) return status;
  // The capacity stated here must be computed as in allocateRows, from the same width and height,
  // or the converter would be told of a buffer of another size.
  if (Status filled = file_->picture(index, frame.pixels.get(), static_cast<size_t>(frame.stride),
                                     conversionRoom(frame.width, frame.height));
      !filled) {
    error_ = filled.reason();
    trace("media clip: picture %d: %s\n", index, error_.c_str());
    frame.pixels.reset();
    return kNotAvailable;
  }
  return kOk;
}

namespace {

/// A decoded picture turned into the record's rows where finish is called. Rows of a picture
/// decoded ahead are made there too: it may wait a while before a thread takes it.
class MediaPendingFrame final : public PendingFrame {
 public:
  // `shape` comes with rows from fetchFrame and without them from finishAheadWith; finish handles
  // both.
  MediaPendingFrame(std::unique_ptr<media::MediaPicture> picture, VideoFrame shape)
      : picture_(std::move(picture)), shape_(std::move(shape)) {}

  using PendingFrame::finish;
  // Works once: the shape is moved out and the decoded picture released. If rows cannot be
  // allocated, it returns before `frame` is touched.
  int finish(VideoFrame& frame, FinishTools& tools) override {
    if (!shape_.pixels)
      if (const int status = allocateRows(shape_, shape_.frameIndex, shape_.width, shape_.height);
          status != kOk)
        return status;
    frame = std::move(shape_);
    if (Status converted = picture_->convertTo(frame.pixels.get(), static_cast<size_t>(frame.stride),
                                               conversionRoom(frame.width, frame.height),
                                               tools.get<media::PictureConverter>());
        !converted) {
      trace("media clip: picture %d: %s\n", frame.frameIndex, converted.reason().c_str());
      frame.pixels.reset();
      return kNotAvailable;
    }
    picture_.reset();  // the decoder's buffers go back as soon as they are converted
    return kOk;
  }

 private:
  std::unique_ptr<media::MediaPicture> picture_;
  VideoFrame shape_;  ///< the record with its rows, still to be filled
};

}  // namespace

void MediaSource::expectFinishAhead() {
  if (isOpen_) file_->expectFinisher();
}

void MediaSource::finishAheadWith(FinishAhead finish) {
  if (!isOpen_ || !finish) return;
  // Size and byte count are copied into the callback, so it reads nothing from this source when it
  // runs. A delivered size set after this call would not reach it, so deliverPicturesAt belongs
  // before.
  const uint64_t decoded = file_->decodedPictureBytes();
  file_->setFinisher([finish = std::move(finish), decoded, width = file_->width(), height = file_->height()](
                         int index, std::unique_ptr<media::MediaPicture> picture) {
    VideoFrame shape;  // its rows come with the thread that fills them
    shape.frameIndex = index;
    shape.width = width;
    shape.height = height;
    return finish(std::make_unique<MediaPendingFrame>(std::move(picture), std::move(shape)), decoded);
  });
}

int MediaSource::fetchFrame(VideoFrame& frame, std::unique_ptr<PendingFrame>& pending, int index) {
  // Cleared first, so that every failing return leaves the caller without a pending frame.
  pending.reset();
  if (!isOpen_) return kNotOpen;
  if (index < 0 || index >= frameCount_) return kFrameOutOfRange;
  currentFrame_ = index;
  // The caller's frame gets just its index here; its size and rows arrive when `pending` finishes.
  frame.frameIndex = index;
  std::shared_ptr<AheadTicket> finished;
  Result<std::unique_ptr<media::MediaPicture>> picture = file_->fetchPicture(index, &finished);
  // A ticket takes precedence: when there is one, the picture result is not looked at.
  if (finished) {  // already with the workers, its rows made there
    pending = std::make_unique<TicketFrame>(std::move(finished));
    return kOk;
  }
  if (!picture) {
    error_ = picture.reason();
    trace("media clip: picture %d: %s\n", index, error_.c_str());
    return kNotAvailable;
  }
  VideoFrame shape;
  // Rows are allocated at the fetch, so running out of memory shows in this call's status rather
  // than later in finish.
  if (const int status = allocate(shape, index); status != kOk) return status;
  pending = std::make_unique<MediaPendingFrame>(std::move(picture).value(), std::move(shape));
  return kOk;
}

int MediaSource::getFrameSize(int& width, int& height) {
  if (!isOpen_) return kNotOpen;
  width = file_->width();
  height = file_->height();
  return kOk;
}

int MediaSource::getFrameBufferSize() {
  // The return value is a size, not a status, so a closed source answers 0. Sizes beyond int are
  // capped at INT_MAX.
  if (!isOpen_) return 0;
  const size_t bytes = PackedDib::rowStride(file_->width(), 24) * static_cast<size_t>(file_->height());
  return static_cast<int>(std::min<size_t>(bytes, INT_MAX));
}

int MediaSource::describeVideo(std::string& text) {
  if (!isOpen_) return kNotOpen;
  char line[128];
  std::snprintf(line, sizeof line, "%d x %d, 24 Bits, %d Frames", file_->width(), file_->height(),
                file_->pictureCount());
  text = line;
  return kOk;
}

int MediaSource::describeAudio(std::string& text) {
  int count = 0, channels = 0, bits = 0, rate = 0;
  // Going through getAudioFormat means that the first description also loads the sound.
  if (const int status = getAudioFormat(count, channels, bits, rate, 1); status != kOk) return status;
  char line[96];
  std::snprintf(line, sizeof line, "PCM, %dHz, %dBit, %s", rate, bits, channels == 1 ? "Mono" : "Stereo");
  text = line;
  return kOk;
}

int MediaSource::getDuration(double& seconds) {
  if (!isOpen_) return kNotOpen;
  seconds = file_->videoSeconds();
  return kOk;
}

int MediaSource::getBitsPerPixel() { return 24; }

int MediaSource::getFrameRate(float& framesPerSecond) {
  if (!isOpen_) return kNotOpen;
  const media::FrameRate rate = file_->nominalRate();
  // Both parts are converted before dividing, which keeps the fraction: 30000/1001 gives about
  // 29.97, where integer division would give 29.
  framesPerSecond = static_cast<float>(static_cast<double>(rate.num) / static_cast<double>(rate.den));
  return kOk;
}

media::StatedSound MediaSource::statedSound() {
  // Once loadSound has run there is nothing to announce, and the answer is empty.
  if (!isOpen_ || soundFitted_) return {};
  return inMemory_ ? sound_.statedBytes(bytes_.data(), bytes_.size()) : sound_.stated(path_, nullptr);
}

// Loads and fits the sound once per clip or grid; the sound requests call it first. kOk says that
// the attempt was made, not that there is sound: that answer comes from sound_ itself.
int MediaSource::loadSound() {
  if (!isOpen_) return kNotOpen;
  if (soundFitted_) return kOk;
  if (inMemory_)
    sound_.loadBytes(bytes_.data(), bytes_.size());
  else
    sound_.load(path_, nullptr);
  if (sound_.state() == PcmSoundTrack::State::Loaded) {
    // The sound starts with the first picture and lasts as long as the pictures do.
    const double seconds =
        gridRate_ ? std::max(1.0, std::floor(gridFrames_)) / gridRate_ : file_->videoSeconds();
    // On a grid the length is whole output frames: 100.6 frames at 25 per second give 100 / 25 = 4
    // s, not 4.024 s. Without a grid it is the file's own video length.
    sound_.fitFrom(file_->firstPictureSeconds(), seconds);
  }
  // Set after a failed load too, so that a clip without usable sound is not read again at each
  // request.
  soundFitted_ = true;
  return kOk;
}

int MediaSource::audioSampleToMilliseconds(int sample, int& milliseconds) {
  int count = 0, channels = 0, bits = 0, rate = 0;
  if (const int status = getAudioFormat(count, channels, bits, rate, 1); status != kOk) return status;
  // Sample 22050 at 44100 Hz gives 500 ms. The division is done in double, and a result too large
  // for int is saturated.
  milliseconds = saturatedInt(static_cast<double>(sample) / rate * 1000.0);
  return kOk;
}

// The unnamed last argument, asPcm, is ignored, because the sound held here is PCM either way;
// readAudio ignores it as well.
int MediaSource::getAudioFormat(int& sampleCount, int& channels, int& bitsPerSample, int& samplesPerSecond,
                                int) {
  if (const int status = loadSound(); status != kOk) return status;
  return sound_.getAudioFormat(sampleCount, channels, bitsPerSample, samplesPerSecond);
}

int MediaSource::getWaveFormat(WaveFormat& format, int& byteSize) {
  if (const int status = loadSound(); status != kOk) return status;
  return sound_.getWaveFormat(format, byteSize);
}

int MediaSource::readAudio(int firstSample, int sampleCount, uint8_t* buffer, int bufferSize, int& bytesRead,
                           int& samplesRead, int) {
  if (const int status = loadSound(); status != kOk) return status;
  return sound_.readAudio(firstSample, sampleCount, buffer, bufferSize, bytesRead, samplesRead);
}

}  // namespace quillon
