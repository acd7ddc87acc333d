#pragma once

#include <memory>
#include <vector>

#include "sources/PcmSoundTrack.h"
#include "sources/VideoSource.h"

namespace quillon {

namespace mpeg {
class MpegDecoder;
struct PictureIndex;
}  // namespace mpeg

/// MPEG-1 video, as an elementary stream or inside an MPEG-1 system stream, through our own
/// decoder. Opening indexes every picture in display order (kept per path for the life of the
/// process); a frame is served by decoding the shortest chain from what the three frame stores
/// hold. A system stream's first sound stream (MPEG audio) is decoded through the platform layer.
/// A damaged stream answers kMpegDamaged, and the source stays failed.
class MpegSource : public VideoSource {
 public:
  MpegSource();
  ~MpegSource() override;

  [[nodiscard]] int open(const char* path) override;
  [[nodiscard]] int getFrame(VideoFrame& frame, int index) override;
  /// Decodes here and leaves the colour conversion to `pending`, which holds a copy of the
  /// decoded planes.
  [[nodiscard]] int fetchFrame(VideoFrame& frame, std::unique_ptr<PendingFrame>& pending, int index) override;
  /// A P or B picture that copies its forward reference (an empty one) shows the picture that
  /// reference shows.
  [[nodiscard]] bool showsSamePicture(int earlier, int index) override;
  [[nodiscard]] int getFrameSize(int& width, int& height) override;
  [[nodiscard]] int getFrameBufferSize() override;
  [[nodiscard]] DecodingMemory decodingMemory() override;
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
  [[nodiscard]] media::StatedSound statedSound() override {
    return isOpen_ ? sound_.stated(path_, nullptr) : media::StatedSound{};
  }
  [[nodiscard]] int getWaveFormat(WaveFormat& format, int& byteSize) override;
  [[nodiscard]] int readAudio(int firstSample, int sampleCount, uint8_t* buffer, int bufferSize,
                              int& bytesRead, int& samplesRead, int asPcm) override;

  /// Pictures decoded since open, for tests and benchmarks of the random-access cost.
  [[nodiscard]] int picturesDecoded() const { return picturesDecoded_; }
  /// 2048-byte blocks read from the file since open, for showing what opening costs.
  [[nodiscard]] int64_t blocksRead() const;

 private:
  int openDecoder();
  /// Runs `step` (a decode, which may throw) with the decoder's failures turned into status
  /// codes; a damaged stream leaves the source failed.
  template <typename Step>
  int guarded(int index, Step step);
  [[nodiscard]] PcmSoundTrack* sound();

  std::unique_ptr<mpeg::MpegDecoder> decoder_;
  std::shared_ptr<const mpeg::PictureIndex> index_;
  /// Per display picture, the earliest one it repeats pixel for pixel; −1 until decoded.
  std::vector<int> sameAs_;
  double streamFrameRate_ = 0.0;
  bool failed_ = false;
  int picturesDecoded_ = 0;
  PcmSoundTrack sound_;
};

}  // namespace quillon
