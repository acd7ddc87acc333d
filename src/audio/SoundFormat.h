#pragma once

#include <cstdint>

namespace quillon {

/// The sound header fields a DefineSound tag writes, as the WAVE reader fills them.
struct SoundFormat {
  static constexpr uint8_t kAdpcm = 1;

  uint8_t format = 0;    ///< SWF sound format code; 1 (ADPCM) once a reader has looked at a file
  uint8_t rateCode = 0;  ///< 0 = 5.5 kHz, 1 = 11 kHz, 2 = 22 kHz, 3 = 44 kHz
  uint8_t is16Bit = 0;
  uint8_t isStereo = 0;      ///< channels − 1
  uint32_t sampleCount = 0;  ///< sample frames, one sample per channel each
  /// The source's own rate in Hz, which the header does not carry. When it is not within 1 % of
  /// rateCode's rate, the samples are resampled to that rate before encoding, and the encoded
  /// sound's sampleCount and is16Bit then describe the resampled 16-bit samples.
  uint32_t sampleRate = 0;
};

/// PCM samples to encode, for designated initialisers: sampleCount frames of interleaved samples,
/// signed 16-bit in host order or unsigned 8-bit when is16Bit is false. The samples stay the
/// caller's and may go once the sound is encoded.
struct PcmSamples {
  int rateCode = 0;  ///< 0 = 5.5 kHz, 1 = 11 kHz, 2 = 22 kHz, 3 = 44 kHz
  bool is16Bit = true;
  bool isStereo = false;
  uint32_t sampleCount = 0;
  const void* samples = nullptr;
};

}  // namespace quillon
