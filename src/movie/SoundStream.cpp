/*
 * Encodes the whole sound into one block per movie frame at construction, then moves each block
 * into its frame on request.
 */
#include "movie/SoundStream.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "audio/SoundTags.h"
#include "audio/StreamTiming.h"
#include "movie/MovieFrame.h"

namespace quillon {

SoundStream::SoundStream(int rateCode, bool isStereo, uint32_t sampleFrames, const int16_t* samples,
                         int codeBits, unsigned frameRate)
    : rateCode_(rateCode & 3),
      isStereo_(isStereo),
      frameRate_(frameRate),
      blocks_(encodeStreamBlocks(rateCode_, isStereo, samples, sampleFrames, codeBits, frameRate)) {}

void SoundStream::addBlock(MovieFrame& frame, int index, int movieStart) {
  if (index < 0 || static_cast<size_t>(index) >= blocks_.size()) return;
  std::vector<uint8_t>& block = blocks_[static_cast<size_t>(index)];
  if (block.empty()) return;
  if (index == movieStart) {
    // The head gives the share of frame 0, which is the floor of every frame's share.
    const uint64_t perFrame = std::min<uint64_t>(streamFrameStart(rateCode_, frameRate_, 1), 0xFFFF);
    frame.append(SoundStreamHeadTag::forStream(rateCode_, isStereo_, static_cast<uint16_t>(perFrame)));
  }
  frame.append(std::make_unique<SoundStreamBlockTag>(std::move(block)));
  // Leaves the slot empty, so a repeated call for this index stops at the empty check while
  // blockCount stays the same.
  block = {};
}

}  // namespace quillon
