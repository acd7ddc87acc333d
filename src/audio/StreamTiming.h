#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon {

/// Where sound and pictures meet: at frameRate frames per second, movie frame i begins at sample
/// frame floor(i × rate / frameRate) of a sound at rateCode's SWF rate (5512.5 Hz counted exactly).
/// Frame i's share is what lies between its start and the next frame's, so the rounding is carried
/// from frame to frame and the sound never drifts from the pictures by a whole sample.
[[nodiscard]] uint64_t streamFrameStart(int rateCode, unsigned frameRate, uint64_t frame);

/// The sound of a movie that lasts `frames` frames: exactly as many sample frames as its pictures
/// last, never one more.
[[nodiscard]] inline uint64_t samplesForFrames(int rateCode, unsigned frameRate, uint64_t frames) {
  return streamFrameStart(rateCode, frameRate, frames);
}

/// Where one movie frame's stream block begins in the sound, how many sample frames it holds and
/// the ADPCM code size it is written with.
struct StreamBlockPlan {
  uint64_t begin = 0;
  uint64_t frames = 0;
  int codeBits = 0;
};

/// The blocks of a stream of `sampleFrames` sample frames, one per movie frame up to the last
/// frame whose share begins inside the sound. A block is a whole ADPCM stream padded to a byte,
/// and a reader that knows only its size (FFmpeg's) takes padding bits that could hold a code for
/// one more sample. So each block ends within a few samples of its frame's end, never drifting
/// from it, where it leaves no padding bits, or, where no length of as many packets can, fewer
/// than one frame of codes: 2- and 4-bit stereo always keep some, since the code-size field and a
/// packet header are 46 bits and each frame adds a multiple of 4. The blocks cover the sound
/// exactly, so the last block's length follows from the others': the block before it may keep
/// fewer padding bits than a frame of codes to give the last one a length that fits, and where
/// none does, the last block is written with more bits per code (up to 5).
[[nodiscard]] std::vector<StreamBlockPlan> planStreamBlocks(int rateCode, bool isStereo,
                                                            uint64_t sampleFrames, int codeBits,
                                                            unsigned frameRate);

/// One SWF ADPCM stream per movie frame, each with its code-size field and its own packets, so that
/// a player can start the sound at any frame: block i holds the samples planStreamBlocks gives
/// frame i of `samples` (interleaved 16-bit, `sampleFrames` frames of 1 or 2 channels).
[[nodiscard]] std::vector<std::vector<uint8_t>> encodeStreamBlocks(int rateCode, bool isStereo,
                                                                   const int16_t* samples,
                                                                   size_t sampleFrames, int codeBits,
                                                                   unsigned frameRate);

}  // namespace quillon
