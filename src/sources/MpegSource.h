#pragma once

#include <memory>
#include <vector>

#include "sources/PcmSoundTrack.h"
#include "sources/VideoSource.h"

namespace quillon {

namespace mpeg {
class GroupsAhead;
class MpegDecoder;
struct PictureIndex;
}  // namespace mpeg

/// MPEG-1 video, as an elementary stream or inside an MPEG-1 system stream, through our own
/// decoder. Opening indexes every picture in display order (kept per path for the life of the
/// process); a frame is served by decoding the shortest chain from what the three frame stores
/// hold. With decode threads, the frames a conversion expects are decoded ahead by groups of
/// pictures, each on a decoder of its own (mpeg::GroupsAhead), to the same pictures; from a frame
/// a group cannot vouch for on, the source decodes in order. A system stream's first sound stream (MPEG
/// audio) is decoded through the platform layer. A damaged stream answers kMpegDamaged, and the source stays
/// failed.
class MpegSource : public VideoSource {
 public:
  MpegSource();
  ~MpegSource() override;

  [[nodiscard]] int open(const char* path) override;
  void expectFrames(std::vector<int> frames) override;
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
  /// Frame `index`'s planes from the groups decoded ahead, or null when the source decodes it
  /// in order (its own decoder then brought to where decoding in order would have left it).
  const uint8_t* planesAhead(int index);
  /// Gives up the groups: the decoder decodes the frames they handed out, as in order.
  void decodeInOrder();
  void dropGroups();

  std::unique_ptr<mpeg::MpegDecoder> decoder_;
  std::shared_ptr<const mpeg::PictureIndex> index_;
  /// Per display picture, the earliest one it repeats pixel for pixel; −1 until decoded.
  std::vector<int> sameAs_;
  double streamFrameRate_ = 0.0;
  bool failed_ = false;
  int picturesDecoded_ = 0;
  PcmSoundTrack sound_;
  /// The frames the conversion expects, and how many of them the groups handed out.
  std::vector<int> expected_;
  size_t taken_ = 0;
  /// The latest picture the groups handed out, until a fetch takes its planes.
  int heldIndex_ = -1;
  std::shared_ptr<uint8_t[]> heldPlanes_;
  /// Declared last: its threads stop before the rest of the source goes.
  std::unique_ptr<mpeg::GroupsAhead> groups_;
};

}  // namespace quillon
