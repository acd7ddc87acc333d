#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/AviFile.h"

namespace quillon {

/// The PCM format a stored sound format decodes to, as an 18-byte WAVEFORMATEX: the stored
/// rate, 16 bits per sample (8-bit PCM stays 8-bit), one or two channels — more are mixed down to
/// stereo. Fails when the stored format is malformed (with no words: the sound is simply not
/// there) or when no decoder knows it (naming the codec in a user's words).
[[nodiscard]] Result<std::vector<uint8_t>> suggestPcmFormat(std::span<const uint8_t> storedFormat);

/// Decodes a stored sound stream, fed in pieces of any size, into interleaved little-endian PCM
/// of the format suggestPcmFormat gave. State carries over from piece to piece, as it does in
/// the stream: a block split between two pieces is decoded when its end arrives, and PCM that did
/// not fit the caller's buffer is handed out by the next call.
class AviAudioCodec {
 public:
  /// Fails, saying why, when the formats cannot be converted one into the other.
  [[nodiscard]] static Result<std::unique_ptr<AviAudioCodec>> open(std::span<const uint8_t> storedFormat,
                                                                   std::span<const uint8_t> pcmFormat);
  struct Impl;
  AviAudioCodec(AviPassKey, std::unique_ptr<Impl> impl);
  ~AviAudioCodec();
  AviAudioCodec(const AviAudioCodec&) = delete;
  AviAudioCodec& operator=(const AviAudioCodec&) = delete;

  /// Room that the PCM of storedBytes of stored sound needs, with a margin for the part of a
  /// codec frame carried over from the piece before.
  [[nodiscard]] size_t pcmBytesFor(size_t storedBytes) const;

  /// Decodes the piece and writes up to pcmCapacity bytes (whole sample frames) of PCM to pcm.
  /// Damaged blocks are skipped. Fails, saying why, only when decoding cannot go on at all.
  [[nodiscard]] Status convert(const uint8_t* stored, size_t storedBytes, uint8_t* pcm, size_t pcmCapacity,
                               size_t& pcmBytes);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillon
