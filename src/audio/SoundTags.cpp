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

SoundStreamHeadTag::SoundStreamHeadTag(uint8_t playbackByte, uint8_t isStereo, uint16_t streamSampleCount)
    : playbackByte_(playbackByte), isStereo_(isStereo), streamSampleCount_(streamSampleCount) {}

void SoundStreamHeadTag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeByte(playbackByte_);
  body.writeBits(1, 4);  // ADPCM
  body.writeBits(0, 2);  // 5.5 kHz
  body.writeBits(1, 1);  // 16-bit
  body.writeBits(isStereo_, 1);
  body.writeU16(streamSampleCount_);
  out.writeTagHeader(TagCode::SoundStreamHead, body.length(), &body);
}

}  // namespace quillon
