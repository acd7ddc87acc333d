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

/// One SWF ADPCM stream per movie frame, each with its code-size field and its own packets, so that
/// a player can start the sound at any frame: block i holds frame i's share of `samples`
/// (interleaved 16-bit, `sampleFrames` frames of 1 or 2 channels). The list ends with the last
/// frame that gets a sample.
[[nodiscard]] std::vector<std::vector<uint8_t>> encodeStreamBlocks(int rateCode, bool isStereo,
                                                                   const int16_t* samples, size_t sampleFrames,
                                                                   int codeBits, unsigned frameRate);

}  // namespace quillon
