#include "sources/MpegSource.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <utility>
#include <new>

#include "base/Trace.h"
#include "sources/mpeg/ColourConversion.h"
#include "sources/mpeg/GroupsAhead.h"
#include "sources/mpeg/MpegDecoder.h"
#include "sources/mpeg/MpegError.h"
#include "sources/mpeg/PictureIndex.h"
#include "sources/mpeg/RandomAccess.h"

namespace quillon {

using namespace source_status;

MpegSource::MpegSource() = default;

MpegSource::~MpegSource() = default;

int MpegSource::open(const char* path) {
  dropGroups();
  isOpen_ = 0;
  frameCount_ = 0;
  if (!path) return kNoPath;
  path_ = path;
  hasPath_ = true;
  failed_ = false;
  picturesDecoded_ = 0;
  // Nothing thrown inside the decoder leaves this source: the stream is damaged, or memory ran
  // out, and either way the decoder is released.
  int status;
  try {
    status = openDecoder();
  } catch (const mpeg::MpegError& e) {
    trace("MPEG: %s while opening %s\n", e.what(), path);
    status = kMpegDamaged;
  } catch (const std::bad_alloc&) {
    status = kNoMemory;
  }
  if (status != kOk) {
    decoder_.reset();
    index_.reset();
  }
  return status;
}

int MpegSource::openDecoder() {
  decoder_.reset();
  decoder_ = std::make_unique<mpeg::MpegDecoder>();
  int status = decoder_->openStream(path_.c_str());
  if (status != kOk) return status;
  index_ = mpeg::buildPictureIndex(*decoder_, path_);
  if (index_->mpeg2) return kMpegIsMpeg2;
  // The frame stores are sized once. A stream whose sequence headers change the picture size
  // would decode its other pictures into the wrong geometry, so it is refused as a whole.
  for (const mpeg::SequenceHeader& h : index_->sequences)
    if (h.horizontalSize != decoder_->sequence().horizontalSize ||
        h.verticalSize != decoder_->sequence().verticalSize) {
      trace("MPEG: the picture size changes within the stream\n");
      return kMpegDamaged;
    }
  status = decoder_->initializeSequence();
  if (status != kOk) return status;
  streamFrameRate_ = mpeg::frameRateForCode(decoder_->sequence().frameRateCode);
  // Without a picture rate there is no clip duration to convert; the stream is refused here so
  // that no caller divides by 0 or −1.
  if (!(streamFrameRate_ > 0)) {
    trace("MPEG: frame_rate_code %d has no rate\n", decoder_->sequence().frameRateCode);
    return kMpegDamaged;
  }
  if (index_->entries.empty()) return kMpegDamaged;
  frameCount_ = static_cast<int>(index_->entries.size());
  sameAs_.assign(index_->entries.size(), -1);
  const mpeg::SequenceHeader& h = decoder_->sequence();
  frameRect_[0] = 0;
  frameRect_[1] = 0;
  frameRect_[2] = h.horizontalSize - 1;
  frameRect_[3] = h.verticalSize - 1;
  sourceBitsPerPixel_ = 24;
  isOpen_ = 1;
  return kOk;
}

namespace {

// A decoded picture waiting for its colour conversion: its planes copied out of the frame
// store, which the next decode may overwrite, with what the conversion needs to know of them.
class MpegPendingFrame : public PendingFrame {
 public:
  MpegPendingFrame(std::shared_ptr<uint8_t[]> planes, int codedWidth, int codedHeight, int width, int height,
                   int matrixCoefficients)
      : planes_(std::move(planes)),
        codedWidth_(codedWidth),
        codedHeight_(codedHeight),
        width_(width),
        height_(height),
        matrixCoefficients_(matrixCoefficients) {}

  using PendingFrame::finish;
  int finish(VideoFrame& frame, FinishTools&) override {
    const size_t luma = static_cast<size_t>(codedWidth_) * static_cast<size_t>(codedHeight_);
    mpeg::FrameStore picture;
    picture.y = planes_.get();
    picture.cb = picture.y + luma;
    picture.cr = picture.cb + luma / 4;
    const int status =
        mpeg::convertPicture(picture, codedWidth_, codedHeight_, width_, height_, matrixCoefficients_, frame);
    planes_.reset();
    return status;
  }

 private:
  std::shared_ptr<uint8_t[]> planes_;
  int codedWidth_, codedHeight_, width_, height_, matrixCoefficients_;
};

// Bytes of a frame store's three planes: luma and two quarter-size chroma planes, contiguous.
size_t planeBytes(const mpeg::MpegDecoder& d) {
  const size_t luma = static_cast<size_t>(d.codedWidth()) * static_cast<size_t>(d.codedHeight());
  return luma + luma / 2;
}

// More group decoders than this only add pictures in flight.
constexpr unsigned kMostGroupThreads = 16;

}  // namespace

void MpegSource::dropGroups() {
  groups_.reset();
  heldPlanes_.reset();
  heldIndex_ = -1;
  expected_.clear();
  taken_ = 0;
}

void MpegSource::expectFrames(std::vector<int> frames) {
  dropGroups();
  // The groups decode as a decoder would from the stream's opening on: nothing may have been
  // decoded before them.
  if (!isOpen_ || !decoder_ || failed_ || decodeThreads_ <= 1 || frames.size() < 2 || picturesDecoded_ > 0)
    return;
  for (size_t k = 0; k < frames.size(); ++k)
    if (frames[k] < 0 || frames[k] >= frameCount_ || (k > 0 && frames[k] <= frames[k - 1])) return;
  try {
    expected_ = frames;
    const unsigned threads = std::min(decodeThreads_, kMostGroupThreads);
    groups_ = std::make_unique<mpeg::GroupsAhead>(path_, index_, std::move(frames), static_cast<int>(threads),
                                                  mpeg::GroupsAhead::mostHeldFor(planeBytes(*decoder_)));
    if (!groups_->running()) dropGroups();
  } catch (const std::bad_alloc&) {
    dropGroups();  // decoding in order needs none of it
  }
}

const uint8_t* MpegSource::planesAhead(int index) {
  if (!groups_) return nullptr;
  if (index == heldIndex_ && heldPlanes_) return heldPlanes_.get();
  mpeg::PictureAhead picture;
  if (taken_ < expected_.size() && expected_[taken_] == index && groups_->take(taken_, picture)) {
    ++taken_;
    heldIndex_ = index;
    heldPlanes_ = std::move(picture.planes);
    sameAs_[static_cast<size_t>(index)] = picture.sameAs;
    picturesDecoded_ += picture.decoded;
    return heldPlanes_.get();
  }
  decodeInOrder();
  return nullptr;
}

void MpegSource::decodeInOrder() {
  const std::vector<int> handedOut(expected_.begin(),
                                   expected_.begin() + static_cast<std::ptrdiff_t>(taken_));
  dropGroups();
  trace("MPEG: decoding %s in order after %zu frames decoded ahead\n", path_.c_str(), handedOut.size());
  // What the stores hold after a frame may depend on every frame taken before it (a picture that
  // leaves macroblocks uncoded shows what its store held), so they are all decoded again, once.
  for (int frame : handedOut)
    (void)mpeg::decodeDisplayPicture(*decoder_, *index_, frame, picturesDecoded_, &sameAs_);
}

template <typename Step>
int MpegSource::guarded(int index, Step step) {
  if (!isOpen_ || !decoder_) return kNotOpen;
  if (index > getLastFrameIndex() || index < getFirstFrameIndex()) return kFrameOutOfRange;
  if (failed_) return kMpegDamaged;
  int status;
  try {
    status = step();
  } catch (const mpeg::MpegError& e) {
    trace("MPEG: %s in frame %d of %s\n", e.what(), index, path_.c_str());
    status = kMpegDamaged;
  } catch (const std::bad_alloc&) {
    status = kNoMemory;
  }
  if (status == kMpegDamaged) failed_ = true;
  if (status == kOk) currentFrame_ = index;
  return status;
}

int MpegSource::getFrame(VideoFrame& frame, int index) {
  return guarded(index, [&] {
    frame.frameIndex = index;
    mpeg::MpegDecoder& d = *decoder_;
    mpeg::FrameStore ahead;
    const mpeg::FrameStore* shown = &ahead;
    if (const uint8_t* planes = planesAhead(index)) {
      const size_t luma = static_cast<size_t>(d.codedWidth()) * static_cast<size_t>(d.codedHeight());
      ahead.y = const_cast<uint8_t*>(planes);
      ahead.cb = ahead.y + luma;
      ahead.cr = ahead.cb + luma / 4;
    } else {
      shown = mpeg::decodeDisplayPicture(d, *index_, index, picturesDecoded_, &sameAs_);
    }
    // A picture whose header no longer matches its index entry lands in another store.
    if (!shown) return kMpegDamaged;
    const mpeg::SequenceHeader& h = d.sequence();
    return mpeg::convertPicture(*shown, d.codedWidth(), d.codedHeight(), h.horizontalSize, h.verticalSize,
                                d.matrixCoefficients(), frame);
  });
}

int MpegSource::fetchFrame(VideoFrame& frame, std::unique_ptr<PendingFrame>& pending, int index) {
  pending.reset();
  return guarded(index, [&] {
    frame.frameIndex = index;
    mpeg::MpegDecoder& d = *decoder_;
    std::shared_ptr<uint8_t[]> planes;
    if (planesAhead(index)) {
      planes = std::move(heldPlanes_);
    } else {
      const mpeg::FrameStore* shown =
          mpeg::decodeDisplayPicture(d, *index_, index, picturesDecoded_, &sameAs_);
      if (!shown) return kMpegDamaged;
      const size_t bytes = planeBytes(d);
      planes.reset(new (std::nothrow) uint8_t[bytes]);
      if (!planes) return kNoMemory;
      // The store's planes are contiguous from y (placeStore lays them out so).
      std::memcpy(planes.get(), shown->y, bytes);
    }
    const mpeg::SequenceHeader& h = d.sequence();
    pending = std::make_unique<MpegPendingFrame>(std::move(planes), d.codedWidth(), d.codedHeight(),
                                                 h.horizontalSize, h.verticalSize, d.matrixCoefficients());
    return kOk;
  });
}

VideoSource::DecodingMemory MpegSource::decodingMemory() {
  if (!decoder_ || !isOpen_) return {};
  const uint64_t planes = planeBytes(*decoder_);
  // Three frame stores, and a fourth while a store shared with another is written anew; a
  // picture waits for its conversion as a copy of its planes, converted into its record.
  DecodingMemory memory{.decoders = 4 * planes, .perPicture = planes, .perThread = 0};
  // With threads, groups of pictures decoded ahead; the one handed out last is the picture above.
  if (decodeThreads_ > 1)
    memory.decoders += mpeg::GroupsAhead::heldBytes(planes, std::min(decodeThreads_, kMostGroupThreads));
  return memory;
}

bool MpegSource::showsSamePicture(int earlier, int index) {
  if (earlier < 0 || earlier >= index) return false;
  // Decoded here, the picture stays in its store for the fetch that may follow; a damaged stream
  // fails that fetch, as it would have.
  const int status = guarded(index, [&] {
    if (planesAhead(index)) return kOk;
    return mpeg::decodeDisplayPicture(*decoder_, *index_, index, picturesDecoded_, &sameAs_) ? kOk
                                                                                             : kMpegDamaged;
  });
  if (status != kOk) return false;
  const int same = sameAs_[static_cast<size_t>(index)];
  return same >= 0 && same == sameAs_[static_cast<size_t>(earlier)];
}

int64_t MpegSource::blocksRead() const { return decoder_ ? decoder_->blocksRead() : 0; }

int MpegSource::getFrameSize(int& width, int& height) {
  if (!decoder_ || !isOpen_) return kNotOpen;
  width = decoder_->sequence().horizontalSize;
  height = decoder_->sequence().verticalSize;
  return kOk;
}

int MpegSource::getFrameBufferSize() {
  if (!decoder_ || !isOpen_) return kNotOpen;
  return decoder_->sequence().horizontalSize * decoder_->sequence().verticalSize * 3;
}

int MpegSource::describeVideo(std::string& text) {
  if (!decoder_ || !isOpen_) return kNotOpen;
  char line[96];
  std::snprintf(line, sizeof line, "%d x %d, 24 Bits, %ld Frames", decoder_->sequence().horizontalSize,
                decoder_->sequence().verticalSize, static_cast<long>(frameCount_));
  text = line;
  return kOk;
}

int MpegSource::describeAudio(std::string& text) {
  text = "No Details";
  return kOk;
}

PcmSoundTrack* MpegSource::sound() {
  if (!isOpen_) return nullptr;
  // Probed, not forced: an elementary stream is then read as video alone and has no sound.
  if (sound_.state() == PcmSoundTrack::State::NotLoaded) {
    sound_.load(path_, nullptr);
    // The sound plays from the first picture for as long as the pictures last.
    sound_.fitFrom(sound_.videoStartSeconds(), frameCount_ / streamFrameRate_);
  }
  return &sound_;
}

int MpegSource::audioSampleToMilliseconds(int sample, int& milliseconds) {
  int count = 0, channels = 0, bits = 0, rate = 0;
  if (const int status = getAudioFormat(count, channels, bits, rate, 1); status != kOk) return status;
  milliseconds = static_cast<int>(static_cast<double>(sample) / rate * 1000.0);
  return kOk;
}

int MpegSource::getAudioFormat(int& sampleCount, int& channels, int& bitsPerSample, int& samplesPerSecond,
                               int) {
  PcmSoundTrack* track = sound();
  return track ? track->getAudioFormat(sampleCount, channels, bitsPerSample, samplesPerSecond) : kNotOpen;
}

int MpegSource::getWaveFormat(WaveFormat& format, int& byteSize) {
  PcmSoundTrack* track = sound();
  return track ? track->getWaveFormat(format, byteSize) : kNotOpen;
}

int MpegSource::readAudio(int firstSample, int sampleCount, uint8_t* buffer, int bufferSize, int& bytesRead,
                          int& samplesRead, int) {
  PcmSoundTrack* track = sound();
  return track ? track->readAudio(firstSample, sampleCount, buffer, bufferSize, bytesRead, samplesRead)
               : kNotOpen;
}

int MpegSource::getDuration(double& seconds) {
  if (!isOpen_) return kNotOpen;
  seconds = frameCount_ / streamFrameRate_;
  return kOk;
}

int MpegSource::getBitsPerPixel() { return 24; }

int MpegSource::getFrameRate(float& framesPerSecond) {
  if (!isOpen_) return kNotOpen;
  framesPerSecond = static_cast<float>(streamFrameRate_);
  return kOk;
}

}  // namespace quillon
