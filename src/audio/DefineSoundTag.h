#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "audio/SoundFormat.h"
#include "audio/SwfRate.h"
#include "swf/SwfTag.h"

namespace quillon {

/// DefineSound (code 14): one whole sound, encoded once with SWF ADPCM when the tag is made. The
/// encoded bytes are spliced into the file by reference, so the tag must live until the file is
/// written (the file container owns it until then).
class DefineSoundTag final : public SwfDefinitionTag {
 public:
  /// From PCM, encoded before this returns.
  DefineSoundTag(CharacterId id, const PcmSamples& pcm, int codeBits);
  /// From a PCM WAVE file open at its start (not closed here). A rate that is not a SWF rate is
  /// resampled with `resample` to the next SWF rate up first. Without a file every header field stays 0; with
  /// a file the reader rejects, the fields it parsed stay. Either way the tag has no sound data, and
  /// whyNoSound() says why.
  DefineSoundTag(CharacterId id, std::FILE* file, int codeBits, SwfResampler resample);
  /// The same from a WAVE file's bytes, held by the caller until this returns.
  DefineSoundTag(CharacterId id, std::span<const uint8_t> wave, int codeBits, SwfResampler resample);
  /// No sound data, the header fields `format`'s: a sound file that could not be used, as the
  /// WAVE reader left its fields; `whyNoSound` says why.
  DefineSoundTag(CharacterId id, const SoundFormat& format, std::string whyNoSound);

  [[nodiscard]] CharacterId characterId() const override { return characterId_; }
  void write(SwfBuffer& out) const override;

  [[nodiscard]] const SoundFormat& format() const { return format_; }
  [[nodiscard]] std::span<const uint8_t> encodedData() const { return encodedData_; }
  [[nodiscard]] bool hasSound() const { return hasSound_; }
  /// Empty when the tag carries sound; otherwise the reason in words for the user.
  [[nodiscard]] const std::string& whyNoSound() const { return whyNoSound_; }

 private:
  void encode(const void* samples, uint32_t frames, int codeBits);
  void encodeWave(const std::vector<uint8_t>& data, int codeBits, SwfResampler resample);
  void encodeRead(bool read, const std::vector<uint8_t>& data, int codeBits, SwfResampler resample);

  CharacterId characterId_;
  SoundFormat format_;
  std::vector<uint8_t> encodedData_;
  bool hasSound_ = false;
  std::string whyNoSound_;
};

}  // namespace quillon
