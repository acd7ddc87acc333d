/*
 * Turns PCM samples into SWF ADPCM and writes them as a DefineSound tag. The constructors do the
 * work: they take raw samples, an open wave file or wave bytes, fill format_, resample where the
 * rate calls for it, and leave the codes in encodedData_. A failure does not throw for lack of
 * memory while encoding but leaves a reason in whyNoSound_, and hasSound_ is set only once
 * encoding is complete. write then only lays out what was prepared.
 */
#include "audio/DefineSoundTag.h"

#include <bit>
#include <new>
#include <optional>
#include <utility>

#include "audio/AdpcmEncoder.h"
#include "audio/SwfRate.h"
#include "audio/WaveFile.h"

namespace quillon {
namespace {

/// The data chunk's samples as 16-bit host-order values: what the resampler takes.
std::vector<int16_t> widen(const std::vector<uint8_t>& data, bool is16Bit, size_t values) {
  // data must hold one byte a value, or two for 16-bit samples. Those are joined low byte first
  // whatever the host's order, so 0x34 0x12 becomes 0x1234. Unsigned 8-bit samples are centred on
  // 128: 128 gives 0, 255 gives 32512 and 0 gives -32768.
  std::vector<int16_t> samples(values);
  for (size_t i = 0; i < values; ++i) {
    samples[i] = is16Bit ? static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8))
                         : static_cast<int16_t>((data[i] - 128) * 256);
  }
  return samples;
}

}  // namespace

DefineSoundTag::DefineSoundTag(CharacterId id, const PcmSamples& pcm, int codeBits) : characterId_(id) {
  format_.format = SoundFormat::kAdpcm;
  format_.rateCode = static_cast<uint8_t>(pcm.rateCode & 3);
  format_.is16Bit = pcm.is16Bit ? 1 : 0;
  format_.isStereo = pcm.isStereo ? 1 : 0;
  format_.sampleCount = pcm.sampleCount;
  // A null pointer is refused only when frames are claimed; with a count of zero there is nothing
  // to read from it.
  if (!pcm.samples && pcm.sampleCount > 0) {
    whyNoSound_ = "no samples were given";
    return;
  }
  encode(pcm.samples, pcm.sampleCount, codeBits);
}

DefineSoundTag::DefineSoundTag(CharacterId id, std::FILE* file, int codeBits, SwfResampler resample)
    : characterId_(id) {
  if (!file) {
    whyNoSound_ = "it cannot be opened";
    return;
  }
  std::vector<uint8_t> data;
  const Status read = WaveFile::read(file, format_, data);
  if (!read) whyNoSound_ = read.reason();
  encodeRead(read.ok(), data, codeBits, resample);
}

DefineSoundTag::DefineSoundTag(CharacterId id, std::span<const uint8_t> wave, int codeBits,
                               SwfResampler resample)
    : characterId_(id) {
  std::vector<uint8_t> data;
  const Status read = WaveFile::read(wave, format_, data);
  if (!read) whyNoSound_ = read.reason();
  encodeRead(read.ok(), data, codeBits, resample);
}

DefineSoundTag::DefineSoundTag(CharacterId id, const SoundFormat& format, std::string whyNoSound)
    : characterId_(id), format_(format), whyNoSound_(std::move(whyNoSound)) {}

// encode catches its own lack of memory, but widening and resampling allocate before it is
// reached, and this catch covers them.
void DefineSoundTag::encodeRead(bool read, const std::vector<uint8_t>& data, int codeBits,
                                SwfResampler resample) {
  if (!read) return;
  try {
    encodeWave(data, codeBits, resample);
  } catch (const std::bad_alloc&) {
    encodedData_.clear();
    hasSound_ = false;
    whyNoSound_ = "there is not enough memory to encode it";
  }
}

void DefineSoundTag::encodeWave(const std::vector<uint8_t>& data, int codeBits, SwfResampler resample) {
  const int channels = format_.isStereo + 1;
  // Both factors are widened before multiplying, so a long stereo sound is not cut to 32 bits.
  const size_t values = static_cast<size_t>(format_.sampleCount) * static_cast<size_t>(channels);
  const std::optional<SwfRate> rate = swfRateFor(static_cast<int>(format_.sampleRate));
  if (rate && rate->needsResample) {
    const std::vector<int16_t> wide = widen(data, format_.is16Bit, values);
    std::vector<int16_t> resampled;
    // A missing resampler counts as a failed conversion.
    if (!resample || !resample(wide.data(), format_.sampleCount, static_cast<int>(format_.sampleRate),
                               channels, *rate, channels, resampled)) {
      whyNoSound_ = "its sample rate could not be converted";
      return;
    }
    // The resampler gives 16-bit values, so the format must change before encode builds its flags
    // from it. The count is in frames: 88200 stereo values make 44100.
    format_.is16Bit = 1;
    format_.sampleCount = static_cast<uint32_t>(resampled.size() / static_cast<size_t>(channels));
    encode(resampled.data(), format_.sampleCount, codeBits);
  } else if (format_.is16Bit && std::endian::native != std::endian::little) {
    // The encoder takes 16-bit samples in host order, while the wave data is little-endian, so on
    // other hosts the bytes are reordered first.
    const std::vector<int16_t> wide = widen(data, true, values);
    encode(wide.data(), format_.sampleCount, codeBits);
  } else {
    encode(data.data(), format_.sampleCount, codeBits);
  }
}

void DefineSoundTag::encode(const void* samples, uint32_t frames, int codeBits) {
  // The flags follow the low half of the tag's format byte: rate code 3, 16-bit and stereo give 3
  // * 4 + 2 + 1 = 15.
  AdpcmEncoder encoder(format_.rateCode * 4 + format_.is16Bit * 2 + format_.isStereo, codeBits);
  try {
    encoder.encode(samples, frames, encodedData_);
    encoder.finish(encodedData_);
  } catch (const std::bad_alloc&) {
    // Codes made before the failure are dropped, so no partial sound is left behind.
    encodedData_ = {};
    whyNoSound_ = "there is not enough memory to encode it";
    return;
  }
  hasSound_ = true;
}

// The body is built first because the tag header needs its length. The four bit fields take 4 + 2
// + 1 + 1 bits, one whole byte, so the sample count starts on a byte boundary.
void DefineSoundTag::write(SwfBuffer& out) const {
  SwfBuffer body;
  body.writeU16(characterId_.value());
  body.writeBits(format_.format, 4);
  body.writeBits(format_.rateCode, 2);
  body.writeBits(format_.is16Bit, 1);
  body.writeBits(format_.isStereo, 1);
  body.writeU32(format_.sampleCount);
  body.addBlock(encodedData_);
  out.writeTagHeader(TagCode::DefineSound, body.length(), &body);
}

}  // namespace quillon
