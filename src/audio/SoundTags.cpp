/*
 * Writes the tags that start a defined sound and those that carry a streamed one. Each tag
 * collects its fields in a body buffer first, because the tag header states the body's length.
 * SoundInfo has no header of its own and is written into the body of StartSoundTag.
 */
#include "audio/SoundTags.h"

#include <utility>

namespace quillon {

// Of 300 points the first 255 stay, so the count byte and the points write() emits agree.
SoundInfo::SoundInfo(SoundInfoFields fields) : fields_(std::move(fields)) {
  // The point count is one byte.
  if (fields_.envelope && fields_.envelope->size() > 255) fields_.envelope->resize(255);
}

void SoundInfo::write(SwfBuffer& out) const {
  const SoundInfoFields& f = fields_;
  // The flags fill one byte ahead of the values, and the values follow in the reverse order of
  // their flags. With only an in point and a loop count, the low four bits are 0101.
  out.writeBits(f.syncFlags, 4);
  out.writeBits(f.envelope ? 1 : 0, 1);
  out.writeBits(f.loopCount ? 1 : 0, 1);
  out.writeBits(f.outPoint ? 1 : 0, 1);
  out.writeBits(f.inPoint ? 1 : 0, 1);
  if (f.inPoint) out.writeU32(*f.inPoint);
  if (f.outPoint) out.writeU32(*f.outPoint);
  if (f.loopCount) out.writeU16(*f.loopCount);
  if (f.envelope) {
    out.writeByte(static_cast<uint32_t>(f.envelope->size()));
    for (const SoundEnvelope& point : *f.envelope) {
      out.writeU32(point.position);
      out.writeU16(point.leftLevel);
      out.writeU16(point.rightLevel);
    }
  }
}

StartSoundTag::StartSoundTag(CharacterId soundId, SoundInfo soundInfo)
    : soundId_(soundId), soundInfo_(std::move(soundInfo)) {}

void StartSoundTag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeU16(soundId_.value());
  soundInfo_.write(body);
  out.writeTagHeader(TagCode::StartSound, body.length(), &body);
}

namespace {

/// The SOUNDFORMAT nibble pairs of a stream head: format, then rate, size and channels.
constexpr uint8_t kAdpcmFormat = 1;
// 22 kHz, 16-bit, mono gives 8 | 2 | 0 = 10. The mask keeps the rate out of the format nibble
// above.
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
  auto head =
      std::make_unique<SoundStreamHeadTag>(soundFlags(rateCode, true, isStereo), isStereo, samplesPerBlock);
  // The constructor fixed the stream rate at code 0, so the byte is replaced with the real rate:
  // 44 kHz stereo gives 0x1F.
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
  // Added by reference as in DefineSoundTag, so this tag must also live until the file is written.
  body.addBlock(encodedData_);
  out.writeTagHeader(TagCode::SoundStreamBlock, body.length(), &body);
}

}  // namespace quillon
