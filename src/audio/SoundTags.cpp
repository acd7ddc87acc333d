#include "audio/SoundTags.h"

#include <utility>

namespace quillon {

SoundInfo::SoundInfo(uint8_t syncFlags, bool hasEnvelope, bool hasLoops, bool hasOutPoint, bool hasInPoint,
                     uint32_t inPoint, uint32_t outPoint, uint16_t loopCount,
                     std::vector<SoundEnvelope> envelope)
    : syncFlags_(syncFlags),
      hasEnvelope_(hasEnvelope),
      hasLoops_(hasLoops),
      hasOutPoint_(hasOutPoint),
      hasInPoint_(hasInPoint),
      inPoint_(inPoint),
      outPoint_(outPoint),
      loopCount_(loopCount),
      envelope_(std::move(envelope)) {
  // The point count is one byte.
  if (envelope_.size() > 255) envelope_.resize(255);
}

void SoundInfo::write(SwfBuffer& out) const {
  out.writeBits(syncFlags_, 4);
  out.writeBits(hasEnvelope_, 1);
  out.writeBits(hasLoops_, 1);
  out.writeBits(hasOutPoint_, 1);
  out.writeBits(hasInPoint_, 1);
  if (hasInPoint_) out.writeU32(inPoint_);
  if (hasOutPoint_) out.writeU32(outPoint_);
  if (hasLoops_) out.writeU16(loopCount_);
  if (hasEnvelope_) {
    out.writeByte(static_cast<uint32_t>(envelope_.size()));
    for (const SoundEnvelope& point : envelope_) {
      out.writeU32(point.position);
      out.writeU16(point.leftLevel);
      out.writeU16(point.rightLevel);
    }
  }
}

StartSoundTag::StartSoundTag(uint16_t soundId, SoundInfo soundInfo)
    : soundId_(soundId), soundInfo_(std::move(soundInfo)) {}

void StartSoundTag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeU16(soundId_);
  soundInfo_.write(body);
  out.writeTagHeader(TagCode::StartSound, body.length(), &body);
}

namespace {

/// The SOUNDFORMAT nibble pairs of a stream head: format, then rate, size and channels.
constexpr uint8_t kAdpcmFormat = 1;
uint8_t soundFlags(int rateCode, bool is16Bit, bool isStereo) {
  return static_cast<uint8_t>((rateCode & 3) << 2 | (is16Bit ? 2 : 0) | (isStereo ? 1 : 0));
}

}  // namespace

SoundStreamHeadTag::SoundStreamHeadTag(uint8_t playbackByte, uint8_t isStereo, uint16_t streamSampleCount)
    : playbackByte_(playbackByte),
      streamByte_(static_cast<uint8_t>(kAdpcmFormat << 4 | soundFlags(0, true, isStereo & 1))),
      streamSampleCount_(streamSampleCount) {}

std::unique_ptr<SoundStreamHeadTag> SoundStreamHeadTag::forStream(int rateCode, bool isStereo,
                                                                 uint16_t samplesPerBlock) {
  auto head = std::make_unique<SoundStreamHeadTag>(soundFlags(rateCode, true, isStereo), isStereo, samplesPerBlock);
  head->streamByte_ = static_cast<uint8_t>(kAdpcmFormat << 4 | soundFlags(rateCode, true, isStereo));
  return head;
}

void SoundStreamHeadTag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeByte(playbackByte_);
  body.writeByte(streamByte_);
  body.writeU16(streamSampleCount_);
  out.writeTagHeader(TagCode::SoundStreamHead, body.length(), &body);
}

void SoundStreamBlockTag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.addBlock(encodedData_);
  out.writeTagHeader(TagCode::SoundStreamBlock, body.length(), &body);
}

}  // namespace quillon
