#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/FinishAhead.h"
#include "base/VideoFrame.h"
#include "platform/MediaSound.h"
#include "sources/SourceStatus.h"
#include "sources/WaveFormat.h"

namespace quillon {

/// An opened clip that hands out single frames as 24-bit pictures and, where it can, its audio.
/// Every status-returning operation answers 0 or a code of source_status, and leaves its
/// out-arguments unwritten on failure. One source per conversion: open once, then query, then
/// any number of getFrame calls in any order, audio calls at any point, destroy.
class VideoSource {
 public:
  VideoSource() = default;
  virtual ~VideoSource();
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  /// How many threads the source may decode on, asked before open; 1, the default, decodes on
  /// the calling thread alone. Only the AVI and MPEG-1 sources take it up (for groups of
  /// pictures decoded ahead); the others' decoders take their threads from the picture size alone, so that a
  /// movie is the same at every job count. The frames are the same whatever the number.
  void setDecodeThreads(unsigned threads) { decodeThreads_ = threads > 0 ? threads : 1; }

  [[nodiscard]] virtual int open(const char* path) = 0;
  /// The frames a conversion will ask for, ascending and each once (through showsSamePicture,
  /// fetchFrame or getFrame), told after open and before the first: a source may decode them
  /// ahead on its decode threads. Asking for other frames still gives them, more slowly.
  virtual void expectFrames(std::vector<int> frames) { (void)frames; }
  /// Told after open and before decodingMemory when the conversion will hand the source a
  /// FinishAhead: a source that decodes ahead weighs what its pictures ahead hold by it.
  virtual void expectFinishAhead() {}
  /// The conversion's compressing threads, for pictures decoded ahead of their turn: a source may
  /// hand them there as soon as they are decoded, and give them back from fetchFrame as a
  /// TicketFrame, which gives the very bytes fetching them in turn would. After deliverPicturesAt,
  /// before the first frame is asked for.
  virtual void finishAheadWith(FinishAhead finish) { (void)finish; }
  [[nodiscard]] virtual int getFrame(VideoFrame& frame, int index) = 0;
  /// getFrame in two steps: fetches frame `index` and either converts it into `frame` at once
  /// (`pending` null) or leaves its conversion to `pending`, whose finish gives the bytes getFrame
  /// would. The source itself stays on the calling thread.
  [[nodiscard]] virtual int fetchFrame(VideoFrame& frame, std::unique_ptr<PendingFrame>& pending, int index);
  /// Whether frame `index` shows, pixel for pixel, the very picture frame `earlier` showed, where
  /// the source can tell (it may decode up to `index` to find out); then the frame need not be
  /// fetched. Sources that cannot tell answer false.
  [[nodiscard]] virtual bool showsSamePicture(int earlier, int index);
  [[nodiscard]] virtual int getFrameSize(int& width, int& height) = 0;
  [[nodiscard]] virtual int getFrameBufferSize() = 0;
  [[nodiscard]] virtual int getFrameCount();
  [[nodiscard]] virtual int getLastFrameIndex();
  [[nodiscard]] virtual int getFirstFrameIndex();
  [[nodiscard]] virtual int describeVideo(std::string& text) = 0;
  [[nodiscard]] virtual int describeAudio(std::string& text) = 0;
  [[nodiscard]] virtual int getDuration(double& seconds) = 0;
  [[nodiscard]] virtual int getBitsPerPixel() = 0;
  [[nodiscard]] virtual int getFrameRate(float& framesPerSecond) = 0;
  /// index × 1000 / rate, truncated; writes −1 and answers the failure when there is no rate.
  [[nodiscard]] virtual int frameToMilliseconds(int index, int& milliseconds);
  [[nodiscard]] virtual int audioSampleToMilliseconds(int sample, int& milliseconds);
  /// With asPcm the format after the source's conversion to PCM, else as stored.
  [[nodiscard]] virtual int getAudioFormat(int& sampleCount, int& channels, int& bitsPerSample,
                                           int& samplesPerSecond, int asPcm);
  [[nodiscard]] virtual int getWaveFormat(WaveFormat& format, int& byteSize);
  [[nodiscard]] virtual int readAudio(int firstSample, int sampleCount, uint8_t* buffer, int bufferSize,
                                      int& bytesRead, int& samplesRead, int asPcm);
  /// Sources that choose pictures by presentation time place them on the movie's own frame
  /// grid: such a source answers true with the frames a movie at outputRate needs (before
  /// truncation) and, in `pictures`, the frame index each output frame from firstFrame on shows
  /// (at least one entry, at most one per whole output frame up to kMostOutputFrames + 1); from
  /// then on its sound lasts as long as all the frames, from the first. Sources that count
  /// frames answer false and are sampled by frame index.
  [[nodiscard]] virtual bool useOutputGrid(unsigned outputRate, int firstFrame, double& outputFrames,
                                           std::vector<int>& pictures);
  /// Sources whose pictures are converted from a decoder's anyway can scale them in that same
  /// step: such a source answers true and from then on hands out its pictures at width × height
  /// (and getFrameSize answers that size). Others answer false and are scaled afterwards.
  [[nodiscard]] virtual bool deliverPicturesAt(int width, int height);
  /// What decoding holds in memory, in bytes, for a conversion to weigh against the run's budget
  /// before it asks for a picture: upper bounds, asked after open.
  struct DecodingMemory {
    uint64_t decoders = 0;    ///< the source's decoders with their reference pictures, while open
    uint64_t perPicture = 0;  ///< a picture fetched and not yet converted into its record
    uint64_t perThread = 0;   ///< what each thread that converts pictures keeps for the next one
  };
  /// The default suits a decoder of the frame size that keeps a handful of pictures, or a
  /// threaded one, for pictures from 1280 × 720 on, that keeps one per thread beside them.
  [[nodiscard]] virtual DecodingMemory decodingMemory();
  /// The sound track as the file states it, before any of it is decoded, so that what decoding
  /// it will hold can be weighed first; zeros when the source does not know.
  [[nodiscard]] virtual media::StatedSound statedSound() { return {}; }
  /// Asked while the sound track is decoded, before its samples grow (see media::SoundRoom), by
  /// sources that decode it whole at the first audio call; a track it refuses fails to load.
  /// An empty one, the default, lets the track grow to the decoder's own limit.
  virtual void setSoundRoom(media::SoundRoom) {}
  /// Why the last open or getFrame failed, in a user's words, when the source can say more than
  /// its status code; empty otherwise.
  [[nodiscard]] virtual std::string failureReason() const { return {}; }
  /// Why the clip's sound could not be had, in a user's words, once an audio call failed and
  /// the source can say; empty otherwise.
  [[nodiscard]] virtual std::string audioFailureReason() const { return {}; }

 protected:
  /// Converts sourcePicture_ (a packed DIB of depth 8, 16, 24 or 32 belonging to the platform)
  /// into the 24-bit pixels of the record: 0, kNoMemory when the buffer cannot be allocated,
  /// kFillDepthRefused for another depth.
  [[nodiscard]] int fillFrame(VideoFrame& frame);

  unsigned decodeThreads_ = 1;
  std::string path_;
  bool hasPath_ = false;
  int frameCount_ = 0;
  int currentFrame_ = -1;
  int frameRect_[4] = {0, 0, 0, 0};  ///< left, top, right, bottom
  int isOpen_ = 0;
  int sourceBitsPerPixel_ = 0;
  /// The last source picture: BITMAPINFOHEADER, palette, bits. Valid only during the getFrame
  /// that fetched it; sourcePictureSize_ bounds every read from it.
  const uint8_t* sourcePicture_ = nullptr;
  size_t sourcePictureSize_ = 0;
};

}  // namespace quillon
