#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "sources/MediaSource.h"
#include "sources/VideoSource.h"

namespace quillon {

/// A source that tries our MPEG-1 source and, when it refuses the file for what it holds (not
/// for damage), opens the platform layer's source instead: an .mpg holding MPEG-2 video or a
/// transport stream converts, while a damaged MPEG-1 stream still fails. Every call goes to
/// whichever source opened the file.
class FallbackSource : public VideoSource {
 public:
  FallbackSource(std::unique_ptr<VideoSource> first, std::unique_ptr<MediaSource> second);
  ~FallbackSource() override;

  [[nodiscard]] int open(const char* path) override;
  [[nodiscard]] int getFrame(VideoFrame& frame, int index) override;
  [[nodiscard]] int fetchFrame(VideoFrame& frame, std::unique_ptr<PendingFrame>& pending, int index) override;
  [[nodiscard]] bool showsSamePicture(int earlier, int index) override;
  void expectFrames(std::vector<int> frames) override { active_->expectFrames(std::move(frames)); }
  void expectFinishAhead() override { active_->expectFinishAhead(); }
  void finishAheadWith(FinishAhead finish) override { active_->finishAheadWith(std::move(finish)); }
  [[nodiscard]] int getFrameSize(int& width, int& height) override;
  [[nodiscard]] int getFrameBufferSize() override;
  [[nodiscard]] int getFrameCount() override;
  [[nodiscard]] int getLastFrameIndex() override;
  [[nodiscard]] int getFirstFrameIndex() override;
  [[nodiscard]] int describeVideo(std::string& text) override;
  [[nodiscard]] int describeAudio(std::string& text) override;
  [[nodiscard]] int getDuration(double& seconds) override;
  [[nodiscard]] int getBitsPerPixel() override;
  [[nodiscard]] int getFrameRate(float& framesPerSecond) override;
  [[nodiscard]] int frameToMilliseconds(int index, int& milliseconds) override;
  [[nodiscard]] int audioSampleToMilliseconds(int sample, int& milliseconds) override;
  [[nodiscard]] int getAudioFormat(int& sampleCount, int& channels, int& bitsPerSample, int& samplesPerSecond,
                                   int asPcm) override;
  [[nodiscard]] int getWaveFormat(WaveFormat& format, int& byteSize) override;
  [[nodiscard]] int readAudio(int firstSample, int sampleCount, uint8_t* buffer, int bufferSize,
                              int& bytesRead, int& samplesRead, int asPcm) override;
  [[nodiscard]] bool deliverPicturesAt(int width, int height) override;
  [[nodiscard]] bool useOutputGrid(unsigned outputRate, int firstFrame, double& outputFrames,
                                   std::vector<int>& pictures) override;
  [[nodiscard]] std::string failureReason() const override { return active_->failureReason(); }
  [[nodiscard]] std::string audioFailureReason() const override { return active_->audioFailureReason(); }
  [[nodiscard]] DecodingMemory decodingMemory() override { return active_->decodingMemory(); }
  [[nodiscard]] media::StatedSound statedSound() override { return active_->statedSound(); }
  void setSoundRoom(media::SoundRoom room) override { active_->setSoundRoom(std::move(room)); }

  /// Whether the second kind holds the file.
  [[nodiscard]] bool fellBack() const { return active_ == second_.get(); }

 private:
  std::unique_ptr<VideoSource> first_;
  std::unique_ptr<MediaSource> second_;
  VideoSource* active_;
};

}  // namespace quillon
