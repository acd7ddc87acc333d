#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "audio/SoundFormat.h"
#include "base/Result.h"

namespace quillon {

/// Reads an uncompressed (PCM) RIFF WAVE file: mono or stereo, 8 or 16 bits per sample, any rate
/// that swfRateFor takes. Chunks other than "fmt " and "data" are skipped.
class WaveFile {
 public:
  /// `bytes` are the whole file. On entry `format` is reset to format 1 with every other field 0.
  /// On success `format` is filled (the rate code is the SWF rate the samples are to be played
  /// at, sampleRate the file's own) and `data` holds the data chunk's bytes: 8-bit samples
  /// unsigned, 16-bit signed little-endian, channels interleaved. On failure `format` holds what
  /// was parsed so far, `data` is empty and the failure says why in words for the user.
  [[nodiscard]] static Status read(std::span<const uint8_t> bytes, SoundFormat& format,
                                   std::vector<uint8_t>& data);
  /// The same for a file open in binary mode at its start, read from there to its end (mapped
  /// when it is large); the reader neither opens nor closes it.
  [[nodiscard]] static Status read(std::FILE* file, SoundFormat& format, std::vector<uint8_t>& data);
  /// What read() would give, without copying the samples: `format` as read() fills it, and true
  /// exactly when read() would succeed for what the file holds now.
  [[nodiscard]] static bool readHeader(std::FILE* file, SoundFormat& format);
};

}  // namespace quillon
