#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/LargeBlock.h"
#include "image/AnimationDecoder.h"
#include "sources/VideoSource.h"

namespace quillon {

/// An animated GIF, PNG or WebP file of more than one picture, as a clip: each movie frame shows
/// the picture on screen at that instant by the animation's own delays, composited over the
/// movie's grey, for as many plays as the file asks (one when it plays for ever, since the
/// player repeats the movie).
class AnimationSource final : public VideoSource {
 public:
  /// Whether the file is such an animation, readable or not (a damaged one is then refused
  /// with its reason rather than shown as a still). A one-picture file is not.
  [[nodiscard]] static bool isAnimation(const std::string& path);

  [[nodiscard]] int open(const char* path) override;
  [[nodiscard]] int getFrame(VideoFrame& frame, int index) override;
  [[nodiscard]] int getFrameSize(int& width, int& height) override;
  [[nodiscard]] int getFrameBufferSize() override;
  [[nodiscard]] int describeVideo(std::string& text) override;
  [[nodiscard]] int describeAudio(std::string& text) override;
  /// An animated picture holds no sound: a movie made of it is silent without a word of warning.
  [[nodiscard]] int getAudioFormat(int& sampleCount, int& channels, int& bitsPerSample, int& samplesPerSecond,
                                   int asPcm) override;
  [[nodiscard]] int getDuration(double& seconds) override;
  [[nodiscard]] int getBitsPerPixel() override { return 24; }
  [[nodiscard]] int getFrameRate(float& framesPerSecond) override;
  [[nodiscard]] bool useOutputGrid(unsigned outputRate, int firstFrame, double& outputFrames,
                                   std::vector<int>& pictures) override;
  [[nodiscard]] std::string failureReason() const override { return reason_; }

 private:
  /// Milliseconds of all plays the movie shows.
  [[nodiscard]] int64_t shownMilliseconds() const;

  LargeBlock bytes_;
  std::unique_ptr<AnimationDecoder> decoder_;
  std::vector<int64_t> starts_;  ///< when each picture comes on in one play, ms
  int64_t playMs_ = 0;
  int drawn_ = -1;  ///< the picture on the canvas
  std::string reason_;
};

}  // namespace quillon
