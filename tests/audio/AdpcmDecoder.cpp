/*
 * Turns an ADPCM bit stream back into 16-bit samples and measures the result, so that encoder
 * output can be checked by independent code. The decoder pulls fields through a bit reader and
 * keeps a prediction and a step index per channel, which each packet header resets and each code
 * updates. Two separate measures work on plain sample vectors: a tone's frequency from its zero
 * crossings, and the noise against a reference.
 */
#include "AdpcmDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quillon::test {
namespace {

const int kSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// The row is the code size minus 2, the column the code without its sign bit. A row for n-bit
// codes uses 2^(n-1) columns; the zeros filling the rest are not reached.
const int kAdjust[4][16] = {{-1, 2},
                            {-1, -1, 2, 4},
                            {-1, -1, -1, -1, 2, 4, 6, 8},
                            {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16}};

// Reads fields with the most significant bit first. It keeps a reference, so the bytes must
// outlive it, and past their end it delivers zero bits instead of failing.
class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t read(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
      const size_t byte = bit_ / 8;
      const int bit = byte < bytes_.size() ? (bytes_[byte] >> (7 - bit_ % 8)) & 1 : 0;
      v = (v << 1) | static_cast<uint32_t>(bit);
      ++bit_;
    }
    return v;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t bit_ = 0;
};

}  // namespace

DecodedSound decodeAdpcm(const std::vector<uint8_t>& stream, int channels, size_t frames) {
  DecodedSound out;
  BitReader in(stream);
  out.codeBits = static_cast<int>(in.read(2)) + 2;
  const int bits = out.codeBits;
  int predicted[2] = {0, 0};
  int index[2] = {0, 0};
  for (size_t f = 0; f < frames; ++f) {
    // The raw frame counts as one of the packet's 4096, so headers fall at frames 0, 4096, 8192
    // and so on.
    if (f % 4096 == 0) {
      DecodedSound::PacketHeader header{};
      for (int c = 0; c < channels; ++c) {
        // The narrowing restores the sign: 0xFF9C is read as 65436 and becomes -100.
        predicted[c] = static_cast<int16_t>(in.read(16));
        index[c] = static_cast<int>(in.read(6));
        header.sample[c] = static_cast<int16_t>(predicted[c]);
        header.index[c] = index[c];
        out.samples.push_back(static_cast<int16_t>(predicted[c]));
      }
      out.packets.push_back(header);
      continue;
    }
    for (int c = 0; c < channels; ++c) {
      const int code = static_cast<int>(in.read(bits));
      const int magnitude = code & ((1 << (bits - 1)) - 1);
      int step = kSteps[index[c]];
      int delta = 0;
      // Each magnitude bit, highest first, adds the step halved once more. With 4-bit codes, step
      // 7 and magnitude 7 this gives 7 + 3 + 1, and the remainder added after the loop is 0, so
      // delta is 11.
      for (int bit = 1 << (bits - 2); bit != 0; bit >>= 1) {
        if (magnitude & bit) delta += step;
        step >>= 1;
      }
      // The last halving is added whatever the code, so magnitude 0 still moves the prediction:
      // step 16 with 4-bit codes gives 2.
      delta += step;
      predicted[c] += (code >> (bits - 1)) ? -delta : delta;
      predicted[c] = std::clamp(predicted[c], -32768, 32767);
      // Takes effect from the channel's next code. The clamp keeps the index inside the 89 entries
      // of kSteps.
      index[c] = std::clamp(index[c] + kAdjust[bits - 2][magnitude], 0, 88);
      out.samples.push_back(static_cast<int16_t>(predicted[c]));
    }
  }
  return out;
}

}  // namespace quillon::test

namespace quillon::test {

double toneHz(const std::vector<int16_t>& interleaved, int channels, double rate, int threshold) {
  const size_t ch = static_cast<size_t>(channels);
  int side = 0;
  size_t first = 0, last = 0, swings = 0;
  for (size_t i = 0; i < interleaved.size() / ch; ++i) {
    const int v = interleaved[i * ch];
    // Between the two thresholds the previous side is kept. Side 0 means the signal has not left
    // the band yet, so its first exit is not counted as a swing.
    const int now = v > threshold ? 1 : v < -threshold ? -1 : side;
    if (side != 0 && now != side) {
      if (swings++ == 0) first = i;
      last = i;
    }
    side = now;
  }
  // N swings enclose N - 1 half periods. Three swings spread over 100 frames at 44100 Hz make one
  // full period, hence 441 Hz.
  return swings < 3 ? 0
                    : (static_cast<double>(swings) - 1) / 2.0 / (static_cast<double>(last - first) / rate);
}

double snrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    const double r = reference[i], e = r - decoded[i];
    signal += r * r;
    noise += e * e;
  }
  // Identical inputs leave no noise, and the ratio becomes infinite.
  return 10 * std::log10(signal / noise);
}

}  // namespace quillon::test
