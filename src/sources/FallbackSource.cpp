/*
 * Tries one source on a path, turns to a second when the first refuses the kind of stream, and
 * from then on passes requests to the one chosen. The choice is the pointer active_, which open
 * settles and the forwarding methods read, so open has to come before the requests for frames or
 * sound. Both sources live as long as this object, whichever is active. The forwarding methods
 * hand back the active source's status unchanged.
 */
#include "sources/FallbackSource.h"

#include "base/Trace.h"

namespace quillon {
namespace {

using namespace source_status;

/// What our MPEG-1 decoder refuses for the kind of stream, not for damage.
bool refusedForKind(int status) {
  return status == kMpegIsMpeg2 || status == kMpegTransportStream || status == kMpegNotMpeg;
}

}  // namespace

// active_ must be taken from the member first_, as the parameter is empty once moved from. This
// works because first_ is declared before active_ and so is initialised first.
FallbackSource::FallbackSource(std::unique_ptr<VideoSource> first, std::unique_ptr<MediaSource> second)
    : first_(std::move(first)), second_(std::move(second)), active_(first_.get()) {}

FallbackSource::~FallbackSource() = default;

int FallbackSource::open(const char* path) {
  // Both sources get the thread count before either opens: MediaSource passes it to its file while
  // opening and not again later.
  first_->setDecodeThreads(decodeThreads_);
  second_->setDecodeThreads(decodeThreads_);
  // A reopen starts from the first source again. If both refuse the file, active_ stays here, so
  // failureReason() matches the status returned.
  active_ = first_.get();
  const int status = first_->open(path);
  if (!refusedForKind(status)) return status;
  trace("%s: not MPEG-1 (status %d), read through the platform layer\n", path, status);
  const int second = second_->open(path);
  if (second != kOk) return status;  // the first kind's reason is the more telling one
  // MPEG-1 video that our decoder found no stream in is damaged, whatever else could be made of it.
  if (status == kMpegNotMpeg && second_->videoCodec() == "mpeg1video") return status;
  // Reached when, say, the first source answers kMpegIsMpeg2 and the second opens the file. After
  // kMpegDamaged the second is never tried.
  active_ = second_.get();
  return kOk;
}

int FallbackSource::getFrame(VideoFrame& frame, int index) { return active_->getFrame(frame, index); }
int FallbackSource::fetchFrame(VideoFrame& frame, std::unique_ptr<PendingFrame>& pending, int index) {
  return active_->fetchFrame(frame, pending, index);
}
bool FallbackSource::showsSamePicture(int earlier, int index) {
  return active_->showsSamePicture(earlier, index);
}
int FallbackSource::getFrameSize(int& width, int& height) { return active_->getFrameSize(width, height); }
int FallbackSource::getFrameBufferSize() { return active_->getFrameBufferSize(); }
// Frame counts and limits are forwarded too, since open stores none in this object.
int FallbackSource::getFrameCount() { return active_->getFrameCount(); }
int FallbackSource::getLastFrameIndex() { return active_->getLastFrameIndex(); }
int FallbackSource::getFirstFrameIndex() { return active_->getFirstFrameIndex(); }
int FallbackSource::describeVideo(std::string& text) { return active_->describeVideo(text); }
int FallbackSource::describeAudio(std::string& text) { return active_->describeAudio(text); }
int FallbackSource::getDuration(double& seconds) { return active_->getDuration(seconds); }
int FallbackSource::getBitsPerPixel() { return active_->getBitsPerPixel(); }
int FallbackSource::getFrameRate(float& framesPerSecond) { return active_->getFrameRate(framesPerSecond); }
int FallbackSource::frameToMilliseconds(int index, int& milliseconds) {
  return active_->frameToMilliseconds(index, milliseconds);
}
int FallbackSource::audioSampleToMilliseconds(int sample, int& milliseconds) {
  return active_->audioSampleToMilliseconds(sample, milliseconds);
}
int FallbackSource::getAudioFormat(int& sampleCount, int& channels, int& bitsPerSample, int& samplesPerSecond,
                                   int asPcm) {
  return active_->getAudioFormat(sampleCount, channels, bitsPerSample, samplesPerSecond, asPcm);
}
int FallbackSource::getWaveFormat(WaveFormat& format, int& byteSize) {
  return active_->getWaveFormat(format, byteSize);
}
int FallbackSource::readAudio(int firstSample, int sampleCount, uint8_t* buffer, int bufferSize,
                              int& bytesRead, int& samplesRead, int asPcm) {
  return active_->readAudio(firstSample, sampleCount, buffer, bufferSize, bytesRead, samplesRead, asPcm);
}
bool FallbackSource::deliverPicturesAt(int width, int height) {
  return active_->deliverPicturesAt(width, height);
}

bool FallbackSource::useOutputGrid(unsigned outputRate, int firstFrame, double& outputFrames,
                                   std::vector<int>& pictures) {
  return active_->useOutputGrid(outputRate, firstFrame, outputFrames, pictures);
}

}  // namespace quillon
