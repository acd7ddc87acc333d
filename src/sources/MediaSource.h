#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/Result.h"
#include "sources/PcmSoundTrack.h"
#include "sources/VideoSource.h"

namespace quillon {

namespace media {
class MediaFile;
}

/// The source for every other container the platform layer demuxes (MP4, Matroska, WebM, MPEG
/// transport streams, …): the first video stream's pictures, turned and widened as a player
/// shows them, and the first sound stream decoded whole. Frame indexes count pictures in
/// presentation order; useOutputGrid chooses among them by presentation time for the movie's
/// own frame times, so that variable rates, start offsets and jumps keep step with the sound.
class MediaSource : public VideoSource {
 public:
  MediaSource();
  ~MediaSource() override;

  [[nodiscard]] int open(const char* path) override;
  /// open() for a clip held in memory (the fuzz target); the bytes must outlive the source.
  [[nodiscard]] int openBytes(std::span<const uint8_t> bytes);

  void expectFinishAhead() override;
  void finishAheadWith(FinishAhead finish) override;
  [[nodiscard]] int getFrame(VideoFrame& frame, int index) override;
  /// The picture is decoded here and turned into rows where `pending` finishes.
  [[nodiscard]] int fetchFrame(VideoFrame& frame, std::unique_ptr<PendingFrame>& pending, int index) override;
  [[nodiscard]] int getFrameSize(int& width, int& height) override;
  [[nodiscard]] int getFrameBufferSize() override;
  [[nodiscard]] int describeVideo(std::string& text) override;
  [[nodiscard]] int describeAudio(std::string& text) override;
  [[nodiscard]] int getDuration(double& seconds) override;
  [[nodiscard]] int getBitsPerPixel() override;
  [[nodiscard]] int getFrameRate(float& framesPerSecond) override;
  [[nodiscard]] int audioSampleToMilliseconds(int sample, int& milliseconds) override;
  [[nodiscard]] int getAudioFormat(int& sampleCount, int& channels, int& bitsPerSample, int& samplesPerSecond,
                                   int asPcm) override;
  [[nodiscard]] std::string audioFailureReason() const override { return sound_.why(); }
  void setSoundRoom(media::SoundRoom room) override { sound_.setRoom(std::move(room)); }
  [[nodiscard]] media::StatedSound statedSound() override;
  [[nodiscard]] int getWaveFormat(WaveFormat& format, int& byteSize) override;
  [[nodiscard]] int readAudio(int firstSample, int sampleCount, uint8_t* buffer, int bufferSize,
                              int& bytesRead, int& samplesRead, int asPcm) override;
  [[nodiscard]] bool deliverPicturesAt(int width, int height) override;
  [[nodiscard]] bool useOutputGrid(unsigned outputRate, int firstFrame, double& outputFrames,
                                   std::vector<int>& pictures) override;

  /// How many fetched pictures came from keyframe groups decoded ahead on threads of their own.
  [[nodiscard]] int picturesDecodedApart() const;
  /// The pictures' codec as libavcodec names it; empty when not open.
  [[nodiscard]] std::string videoCodec() const;
  /// Why the last open or getFrame failed, in a user's words.
  [[nodiscard]] std::string failureReason() const override { return error_; }
  [[nodiscard]] DecodingMemory decodingMemory() override;

 private:
  /// Keeps the opened file, or why it could not be opened.
  void adopt(Result<std::unique_ptr<media::MediaFile>> file);
  [[nodiscard]] int opened();
  /// Sizes `frame` for one picture and gives it its rows: 0 or kNoMemory.
  [[nodiscard]] int allocate(VideoFrame& frame, int index) const;
  [[nodiscard]] int loadSound();

  std::unique_ptr<media::MediaFile> file_;
  std::span<const uint8_t> bytes_;
  bool inMemory_ = false;
  /// Output frames per second once on the movie's grid; 0 before.
  unsigned gridRate_ = 0;
  double gridFrames_ = 0;
  PcmSoundTrack sound_;
  bool soundFitted_ = false;
  std::string error_;
};

}  // namespace quillon
