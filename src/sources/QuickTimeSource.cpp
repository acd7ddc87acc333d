/*
 * Serves a QuickTime movie as a run of pictures sampled at a fixed rate, with its sound as a PCM
 * track. open() starts the toolbox, reads the movie, and derives the frame count and box that the
 * other methods rely on. getFrame() turns an index into movie time, asks pictures_ for the picture
 * there and lends it to fillFrame() through the sourcePicture_ members. Sound is decoded only when
 * PCM is first needed: getAudioFormat() with asPcm set loads and fits sound_, and the other PCM
 * methods call it first for that reason.
 */
#include "sources/QuickTimeSource.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/SystemError.h"
#include "base/Trace.h"
#include "containers/QuickTimeMovie.h"
#include "platform/QuickTimePicture.h"

namespace quillon {
namespace {

using namespace source_status;

/// Set by the first successful start of the toolbox and never reset: the toolbox stays up for
/// the life of the process, and a failed start is retried by the next open.
std::atomic<bool> quickTimeStarted{false};

// Pictures per second at which the movie is sampled, whatever its own frame timing. Frame count,
// frame times, reported rate and fitted sound length all derive from it, so they stay in step.
constexpr int kSampleRate = 10;

int clampToInt(uint64_t value) { return static_cast<int>(std::min<uint64_t>(value, INT_MAX)); }

}  // namespace

QuickTimeSource::QuickTimeSource() = default;

QuickTimeSource::~QuickTimeSource() = default;

int QuickTimeSource::open(const char* path) {
  if (quickTimeStarted) {
    // The pictures were built from the movie, so they go first.
    pictures_.reset();
    movie_.reset();
    movieOpen_ = 0;
  } else {
    if (quicktime::startMovieToolbox() != 0) return kQtRuntimeFailed;
    quickTimeStarted = true;
  }
  // A null path is refused only after the previous movie is closed; the stored path stays for a
  // later retry by getFrame().
  if (!path) return kNoPath;
  path_ = path;
  hasPath_ = true;

  // The path goes to the file layer whole; no length-prefixed copy cuts it at 255 characters.
  std::unique_ptr<quicktime::MovieFile> file;
  if (const int failure = quicktime::MovieFile::open(path_, file); failure != 0) {
    trace("QuickTime: cannot open %s: %s\n", path_.c_str(), systemErrorMessage(failure).c_str());
    return kQtCannotOpen;
  }
  std::unique_ptr<quicktime::Movie> movie;
  failureReason_.clear();
  const int made = quicktime::Movie::newFromFile(*file, movie, &failureReason_);
  // The movie has been read by now, so the file is released here for success and failure alike.
  file.reset();
  if (made != 0) {
    trace("QuickTime: no readable movie atom in %s\n", path_.c_str());
    movieOpen_ = 0;
    return kQtNoMovie;
  }
  // A movie with nothing to decode would be a run of black frames as long as its edits claim:
  // its pictures are refused as a missing track, before any frame is asked for.
  auto pictures = std::make_unique<quicktime::MoviePictures>(*movie);
  const Status samples = pictures->hasVideoSamples();
  // Missing pictures do not fail the open: movieOpen_ is still set, so sound and descriptions
  // remain available while getFrame() and getFrameSize() answer kNotOpen.
  hasPictures_ = samples.ok();
  if (!hasPictures_) trace("QuickTime: %s: %s\n", path_.c_str(), samples.reason().c_str());
  // Moving the pointer leaves the Movie object at its address, so the pictures built from it still
  // refer to the right one.
  movie_ = std::move(movie);
  pictures_ = std::move(pictures);
  movieOpen_ = 1;
  // A fresh track is back in NotLoaded; otherwise load() would return at once and the previous
  // movie's sound would be kept.
  sound_ = PcmSoundTrack{};

  const quicktime::MovieBox box = movie_->box();
  boxWidth_ = box.right - box.left;
  boxHeight_ = box.bottom - box.top;
  frameRect_[0] = 0;
  frameRect_[1] = 0;
  frameRect_[2] = boxWidth_;
  frameRect_[3] = boxHeight_;

  timeScale_ = movie_->timeScale();
  const uint64_t duration = movie_->duration();
  // duration × 10 / timeScale, in two parts so that a 64-bit duration cannot overflow on the way.
  const uint64_t wholeSeconds = duration / timeScale_;
  // A duration of 1500 at time scale 600 is 2 whole seconds and 300 units left: 20 + 3000 / 600 =
  // 25 frames. A started tenth is dropped. The clamp is still needed after the test, because the
  // largest whole second that passes gives 2147483640 and the remainder can add 9.
  frameCount_ =
      wholeSeconds > INT_MAX / kSampleRate
          ? INT_MAX
          : clampToInt(wholeSeconds * kSampleRate + duration % timeScale_ * kSampleRate / timeScale_);
  movieSeconds_ = static_cast<double>(duration) / timeScale_;
  return kOk;
}

int QuickTimeSource::getFrame(VideoFrame& frame, int index) {
  if (!quickTimeStarted) {
    // open() assigns to path_, so it is given a copy and not a pointer into the string it changes.
    const std::string stored = path_;
    (void)open(hasPath_ ? stored.c_str() : nullptr);
  }
  if (!movieOpen_ || !hasPictures_) return kNotOpen;
  if (index > getLastFrameIndex() || index < getFirstFrameIndex()) return kFrameOutOfRange;
  currentFrame_ = index;
  frame.frameIndex = index;

  // Start of the frame's tenth of a second in movie units: frame 7 at time scale 600 is time 420.
  // The index is widened first so that the product does not overflow an int.
  const int64_t time = static_cast<int64_t>(index) * timeScale_ / kSampleRate;
  const Result<const PackedDib*> shown = pictures_->pictureAt(time);
  if (!shown) {
    trace("QuickTime: no picture for frame %d (movie time %lld): %s\n", index, static_cast<long long>(time),
          shown.reason().c_str());
    return kQtPictureFailed;
  }
  const PackedDib* picture = *shown;
  sourcePicture_ = picture->data();
  sourcePictureSize_ = picture->size();
  sourceBitsPerPixel_ = picture->header().biBitCount;
  const int filled = fillFrame(frame);
  // The picture was only lent for fillFrame(); clearing the pointer keeps a later call from
  // reading it after pictures_ has moved on.
  sourcePicture_ = nullptr;
  sourcePictureSize_ = 0;
  return filled != kOk ? kNoMemory : kOk;
}

int QuickTimeSource::getFrameSize(int& width, int& height) {
  if (!movieOpen_ || !hasPictures_) return kNotOpen;
  width = boxWidth_;
  height = boxHeight_;
  return kOk;
}

// Rows are padded to 4 bytes: 101 pixels of 24 bits are 2424 bits, rounded up to 76 words or 304
// bytes. The depth is taken from the last picture getFrame() obtained, so the result can change
// after a fetch.
int QuickTimeSource::getFrameBufferSize() {
  const unsigned right = static_cast<unsigned>(frameRect_[2]);
  const unsigned bottom = static_cast<unsigned>(frameRect_[3]);
  const unsigned bits = static_cast<unsigned>(sourceBitsPerPixel_);
  return static_cast<int>(((bits * right + 31) >> 5) * 4 * bottom);
}

// Reads the track's stored description, so it also works for a movie whose pictures were refused.
int QuickTimeSource::describeVideo(std::string& text) {
  if (!movieOpen_) return kNotOpen;
  const quicktime::Track* track = movie_->indTrackType(1, quicktime::kVideoMedia, true);
  if (!track) return kNotOpen;
  quicktime::ImageDescription image;
  if (!quicktime::Movie::imageDescription(*track, image)) return kNoMemory;
  char line[128];
  std::snprintf(line, sizeof line, "%d x %d, %d Bits,\n", image.width, image.height, image.depth);
  text = line + image.compressorName;
  return kOk;
}

int QuickTimeSource::describeAudio(std::string& text) {
  int count = 0, channels = 0, bits = 0, rate = 0;
  // The stored format describes the track; nothing needs decoding for that.
  const int status = getAudioFormat(count, channels, bits, rate, 0);
  if (status != kOk) return status;
  quicktime::SoundDescription sound;
  (void)quicktime::Movie::soundDescription(*movie_->indTrackType(1, quicktime::kSoundMedia, true), sound);
  // The format code holds four characters, highest byte first: 0x736F7774 gives "sowt".
  const char format[5] = {static_cast<char>(sound.dataFormat >> 24),
                          static_cast<char>(sound.dataFormat >> 16), static_cast<char>(sound.dataFormat >> 8),
                          static_cast<char>(sound.dataFormat), 0};
  char line[128];
  std::snprintf(line, sizeof line, channels == 1 ? "%.4s, %dHz, %dBit, Mono" : "%.4s, %dHz, %dBit, Stereo",
                format, rate, bits);
  text = line;
  return kOk;
}

// The unrounded length, which can exceed the sampled frames: 1234 units at 600 are about 2.06 s
// but only 20 frames.
int QuickTimeSource::getDuration(double& seconds) {
  seconds = movieSeconds_;
  return kOk;
}

int QuickTimeSource::getBitsPerPixel() { return sourceBitsPerPixel_; }

int QuickTimeSource::getFrameRate(float& framesPerSecond) {
  framesPerSecond = static_cast<float>(kSampleRate);
  return kOk;
}

// Counts in the decoded track's rate, not the stored one, so the first call may decode the sound.
// Sample 22050 at 44100 Hz is 500 ms.
int QuickTimeSource::audioSampleToMilliseconds(int sample, int& milliseconds) {
  int count = 0, channels = 0, bits = 0, rate = 0;
  const int status = getAudioFormat(count, channels, bits, rate, 1);
  if (status != kOk) return status;
  if (rate <= 0) return kNoMemory;
  milliseconds = static_cast<int>(static_cast<double>(sample) / rate * 1000.0);
  return kOk;
}

media::StatedSound QuickTimeSource::statedSound() {
  if (!movieOpen_ || !movie_->indTrackType(1, quicktime::kSoundMedia, true)) return {};
  return sound_.stated(path_, "mov");
}

// Without asPcm, the answer describes the sound as stored and decodes nothing; with it, the answer
// describes the decoded and fitted track. The two may differ in rate, depth and count.
int QuickTimeSource::getAudioFormat(int& sampleCount, int& channels, int& bitsPerSample,
                                    int& samplesPerSecond, int asPcm) {
  if (!movieOpen_) return kNotOpen;
  const quicktime::Track* track = movie_->indTrackType(1, quicktime::kSoundMedia, true);
  if (!track) return kNoAudio;
  if (asPcm) {
    // The sound as the movie plays it, decoded through the platform layer, from movie time 0
    // for as long as the sampled pictures last.
    if (sound_.state() == PcmSoundTrack::State::NotLoaded) {
      sound_.load(path_, "mov");
      // Runs once per opened movie, since load() leaves NotLoaded whatever happens; after a failed
      // decode it does nothing. With 25 frames the sound is cut or padded to 2.5 s.
      sound_.fitFrom(0.0, static_cast<double>(frameCount_) / kSampleRate);
    }
    return sound_.getAudioFormat(sampleCount, channels, bitsPerSample, samplesPerSecond);
  }
  quicktime::SoundDescription sound;
  if (!quicktime::Movie::soundDescription(*track, sound)) return kNoMemory;
  // The rate is 16.16 fixed point and the shift keeps whole hertz: 0x56220000 is 22050.
  const int rate = static_cast<int>(sound.sampleRate >> 16);
  // An estimate from the movie's length, not the track's: 1500 units at scale 600 and 22050 Hz
  // give 55125. Floating point avoids integer overflow before the cap.
  const double count = static_cast<double>(movie_->duration()) * (static_cast<double>(rate) / timeScale_);
  sampleCount = static_cast<int>(std::min(count, static_cast<double>(INT_MAX)));
  channels = sound.numChannels;
  bitsPerSample = sound.sampleSize;
  samplesPerSecond = rate;
  return kOk;
}

int QuickTimeSource::getWaveFormat(WaveFormat& format, int& byteSize) {
  int count = 0, channels = 0, bits = 0, rate = 0;
  const int status = getAudioFormat(count, channels, bits, rate, 1);
  if (status != kOk) return status;
  return sound_.getWaveFormat(format, byteSize);
}

int QuickTimeSource::readAudio(int firstSample, int sampleCount, uint8_t* buffer, int bufferSize,
                               int& bytesRead, int& samplesRead, int) {
  int count = 0, channels = 0, bits = 0, rate = 0;
  // Called for its effect on sound_, which it loads and fits on first use; the format values are
  // discarded. PCM is delivered whatever the unnamed last argument says.
  const int status = getAudioFormat(count, channels, bits, rate, 1);
  if (status != kOk) return status;
  return sound_.readAudio(firstSample, sampleCount, buffer, bufferSize, bytesRead, samplesRead);
}

}  // namespace quillon
