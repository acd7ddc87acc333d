#pragma once

#include <memory>

#include "sources/PcmSoundTrack.h"
#include "sources/VideoSource.h"

namespace quillon {

namespace quicktime {
class Movie;
class MoviePictures;
}  // namespace quicktime

/// A QuickTime movie sampled at 10 frames per second, whatever its own rate: frame k is the
/// picture the movie shows at k / 10 s. The first sound track is described but never read.
class QuickTimeSource : public VideoSource {
 public:
  QuickTimeSource();
  ~QuickTimeSource() override;

  [[nodiscard]] int open(const char* path) override;
  [[nodiscard]] int getFrame(VideoFrame& frame, int index) override;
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
  [[nodiscard]] std::string failureReason() const override { return failureReason_; }

 private:
  std::string failureReason_;
  std::unique_ptr<quicktime::Movie> movie_;
  /// Decodes movie_'s pictures; declared after it, as it holds it by reference.
  std::unique_ptr<quicktime::MoviePictures> pictures_;
  PcmSoundTrack sound_;
  int movieOpen_ = 0;
  /// The enabled video track holds samples to decode.
  bool hasPictures_ = false;
  double movieSeconds_ = 0;
  uint32_t timeScale_ = 0;
  int boxWidth_ = 0;
  int boxHeight_ = 0;
};

}  // namespace quillon
