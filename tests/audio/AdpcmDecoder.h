#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon::test {

/// Decodes a SWF ADPCM stream the way a player does, reading the layout the encoder writes:
/// 2-bit code size, then per packet a raw 16-bit sample and 6-bit index per channel followed by
/// up to 4095 coded frames. Stops after `frames` frames. Also reports the packets' raw headers.
struct DecodedSound {
  int codeBits = 0;
  std::vector<int16_t> samples;  // interleaved
  struct PacketHeader {
    int16_t sample[2];
    int index[2];
  };
  std::vector<PacketHeader> packets;
};

DecodedSound decodeAdpcm(const std::vector<uint8_t>& stream, int channels, size_t frames);

}  // namespace quillon::test

namespace quillon::test {

/// Frequency of a tone in the first channel, from the span between its first and last swing
/// across zero. Swings count only once the signal leaves ±threshold, so that the idle noise of
/// coarse codes around silence adds none. 0 when there are too few swings.
double toneHz(const std::vector<int16_t>& interleaved, int channels, double rate, int threshold = 1000);

/// The signal-to-noise ratio in dB of decoded samples against the samples they were encoded from
/// (`decoded` at least as long as `reference`).
double snrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded);

}  // namespace quillon::test
