#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sources/VideoSource.h"

namespace quillon {

class AviFile;
class AviStream;
class AviFrameReader;
class AviAudioCodec;

/// The source for AVI files: frames of the first video stream through the platform's frame
/// reader, the first audio stream as stored or as PCM. Up to 10 streams of a file are looked at.
class AviSource : public VideoSource {
 public:
  static constexpr int kMaxStreams = 10;

  AviSource();
  ~AviSource() override;

  [[nodiscard]] int open(const char* path) override;
  [[nodiscard]] int getFrame(VideoFrame& frame, int index) override;
  [[nodiscard]] int fetchFrame(VideoFrame& frame, std::unique_ptr<PendingFrame>& pending, int index) override;
  [[nodiscard]] int getFrameSize(int& width, int& height) override;
  [[nodiscard]] int getFrameBufferSize() override;
  [[nodiscard]] int describeVideo(std::string& text) override;
  [[nodiscard]] int describeAudio(std::string& text) override;
  /// Why the video stream's decoder could not be opened, when that made open fail.
  [[nodiscard]] std::string failureReason() const override { return failure_; }
  [[nodiscard]] std::string audioFailureReason() const override { return audioFailure_; }
  [[nodiscard]] DecodingMemory decodingMemory() override;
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
  [[nodiscard]] media::StatedSound statedSound() override;

  /// How often the video decoder repositioned itself so far; for tests and benchmarks.
  [[nodiscard]] int videoSeekCount() const;

 private:
  void close();
  /// The checks both frame requests make before they decode: makes index the current frame and
  /// answers the reader to ask, or null with the status to answer in `status`.
  [[nodiscard]] AviFrameReader* readerFor(VideoFrame& frame, int index, int& status);
  void preparePcm();
  void releasePcm();
  [[nodiscard]] bool restartPcm();
  /// PCM frames the whole stream decodes to; −1 when it cannot be told.
  [[nodiscard]] int64_t countDecodableFrames();
  [[nodiscard]] int readPcm(int64_t first, int64_t count, uint8_t* buffer, int64_t bufferSize, int& bytesRead,
                            int& samplesRead);

  std::unique_ptr<AviFile> aviFile_;
  AviStream* streams_[kMaxStreams] = {};
  std::unique_ptr<AviFrameReader> frameReaders_[kMaxStreams];
  int streamCount_ = 0;
  AviStream* videoStream_ = nullptr;
  int videoStreamIndex_ = -1;
  int platformReady_ = 0;
  AviStream* audioStream_ = nullptr;

  // The PCM conversion, prepared at the first request for PCM: [0] the stored side, [1] PCM.
  std::vector<uint8_t> audioFormats_[2];
  std::unique_ptr<AviAudioCodec> acmStream_;
  std::unique_ptr<uint8_t[]> audioBuffers_[2];
  int audioBufferSizes_[2] = {0, 0};
  int conversionStages_ = 0;
  std::string failure_;
  std::string audioFailure_;  ///< why the sound cannot be had as PCM, where it can be said
  int readBlockBytes_ = 0;
  double streamSamplesPerPcmSample_ = 1.0;
  int pcmPrepared_ = 0;
  /// The preparation failed: PCM is refused rather than delivering the stored bytes as PCM.
  bool pcmFailed_ = false;
  int64_t decodedFirst_ = -1;
  int64_t decodedCount_ = 0;
  /// Stream sample just past the last block read; the window's blocks follow each other.
  int64_t streamNext_ = 0;
  /// What the stored sound decodes to, counted when the conversion is prepared; −1 unknown.
  int64_t decodableFrames_ = -1;
};

}  // namespace quillon
