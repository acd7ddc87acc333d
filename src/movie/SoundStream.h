#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon {

class MovieFrame;

/// A sound carried as a stream, so that players keep the pictures in step with it: frame 0
/// announces it (SoundStreamHead) and every frame carries the samples that play while it shows
/// (SoundStreamBlock). The blocks are encoded when the stream is made; each is handed over once.
class SoundStream {
 public:
  /// From interleaved signed 16-bit samples (sampleFrames frames of 1 or 2 channels) at rateCode's
  /// SWF rate, for a movie at frameRate frames per second. The samples may go once this returns.
  SoundStream(int rateCode, bool isStereo, uint32_t sampleFrames, const int16_t* samples, int codeBits,
              unsigned frameRate);

  /// Appends frame `index`'s block to `frame`, after the head when `index` is the first frame of
  /// its movie (movieStart: a clip written as several movies announces the stream in each).
  /// Frames past the sound's end, and a block already handed over, add nothing.
  void addBlock(MovieFrame& frame, int index, int movieStart = 0);

  /// Movie frames that carry sound.
  [[nodiscard]] size_t blockCount() const { return blocks_.size(); }

 private:
  int rateCode_;
  bool isStereo_;
  unsigned frameRate_;
  std::vector<std::vector<uint8_t>> blocks_;
};

}  // namespace quillon
