#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "AdpcmDecoder.h"
#include "audio/AdpcmEncoder.h"

namespace quillon {
namespace {

constexpr int kMono16 = 2;
constexpr int kStereo16 = 3;
constexpr int kStereo8 = 1;

std::vector<uint8_t> encodeInPieces(int flags, int codeBits, const void* samples, size_t frames,
                                    const std::vector<size_t>& cuts) {
  AdpcmEncoder encoder(flags, codeBits);
  const size_t frameBytes = ((flags & 1) ? 2 : 1) * ((flags & 2) ? 2 : 1);
  std::vector<uint8_t> out;
  size_t done = 0;
  for (size_t cut : cuts) {
    encoder.encode(static_cast<const uint8_t*>(samples) + done * frameBytes, cut - done, out);
    done = cut;
  }
  encoder.encode(static_cast<const uint8_t*>(samples) + done * frameBytes, frames - done, out);
  encoder.finish(out);
  return out;
}

/// A sine sweep from 100 Hz to 8 kHz at 44.1 kHz, the right channel a quarter period behind.
std::vector<int16_t> sweep(size_t frames, int channels, double amplitude = 20000) {
  std::vector<int16_t> s;
  double phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double f = 100 * std::pow(80.0, static_cast<double>(i) / static_cast<double>(frames));
    phase += 2 * M_PI * f / 44100;
    s.push_back(static_cast<int16_t>(amplitude * std::sin(phase)));
    if (channels == 2) s.push_back(static_cast<int16_t>(amplitude * std::cos(phase)));
  }
  return s;
}

// The numbers are worked out by hand from the IMA step table and the index adjustments.
// Mono, 4-bit codes: the raw frame 0 starts at the first step >= |1000 - 0|, index 52 (1060).
//   1000: difference 1000 gives code 3, prediction 0 + 530 + 265 + 132 = 927, index 51 (963);
//   2000: difference 1073 gives code 4, prediction 927 + 963 + 120 = 2010, index 53 (1166);
//   1500: difference -510 gives code 1, prediction 2010 - (291 + 145) = 1574, index 52.
// Stereo, 5-bit codes, the right channel the left one negated: the raw frame starts at the first
// step >= 200, index 35 (209).
//   300: difference 200 gives code 7, prediction 100 + 104 + 52 + 26 + 13 = 295, index 34 (190);
//   500: difference 205 gives code 8, prediction 295 + 190 + 11 = 496, index 35.
TEST(AdpcmEncoder, EndsInTheDecoderStateWorkedOutByHand) {
  AdpcmEncoder mono(kMono16, 4);
  const int16_t monoSamples[] = {0, 1000, 2000, 1500};
  std::vector<uint8_t> out;
  mono.encode(monoSamples, 4, out);
  EXPECT_EQ(mono.predicted(0), 1574);
  EXPECT_EQ(mono.stepIndex(0), 52);

  AdpcmEncoder stereo(kStereo16, 5);
  const int16_t stereoSamples[] = {100, -100, 300, -300, 500, -500};
  stereo.encode(stereoSamples, 3, out);
  EXPECT_EQ(stereo.predicted(0), 496);
  EXPECT_EQ(stereo.predicted(1), -496);
  EXPECT_EQ(stereo.stepIndex(0), 35);
  EXPECT_EQ(stereo.stepIndex(1), 35);
}

// Packet boundaries and the code-size field follow the total frame position, so any cut gives
// the bytes of one call; the cuts next to 4096 split a packet's raw frame from its successor.
TEST(AdpcmEncoder, PiecesGiveTheBytesOfOneCall) {
  const size_t frames = 10000;
  const std::vector<int16_t> samples = sweep(frames, 2);
  const std::vector<uint8_t> whole = encodeInPieces(kStereo16, 3, samples.data(), frames, {});
  const std::vector<std::vector<size_t>> cutSets = {{0},    {1},       {4095},       {4096},
                                                    {4097}, {2, 3, 4}, {4097, 8193}, {8192, 9999}};
  for (const auto& cuts : cutSets) {
    SCOPED_TRACE(testing::Message() << "first cut " << cuts.front() << ", " << cuts.size() << " cuts");
    EXPECT_EQ(encodeInPieces(kStereo16, 3, samples.data(), frames, cuts), whole);
  }
}

// Unsigned 8-bit input codes exactly like its 16-bit equivalent (v − 128) × 256, across the
// widening scratch area's boundaries.
TEST(AdpcmEncoder, EightBitInputCodesAsItsSixteenBitEquivalent) {
  const size_t frames = 5000;
  std::vector<uint8_t> bytes;
  std::vector<int16_t> wide;
  for (size_t i = 0; i < frames * 2; ++i) {
    const uint8_t v = static_cast<uint8_t>(128 + 120 * std::sin(static_cast<double>(i) * 0.01));
    bytes.push_back(v);
    wide.push_back(static_cast<int16_t>((v - 128) * 256));
  }
  EXPECT_EQ(encodeInPieces(kStereo8, 4, bytes.data(), frames, {4097}),
            encodeInPieces(kStereo16, 4, wide.data(), frames, {}));
}

// 4097 frames: the second packet's raw frame is frame 4096 and is also the last frame, so it
// has no successor to size its step from; it is compared with itself and starts at index 0.
TEST(AdpcmEncoder, SecondPacketStartsAtFrame4096AndALastRawFrameGetsIndexZero) {
  const size_t frames = 4097;
  std::vector<int16_t> samples = sweep(frames, 1);
  samples[4096] = -1234;
  const std::vector<uint8_t> out = encodeInPieces(kMono16, 4, samples.data(), frames, {});
  // One code-size field, two raw headers, 4095 codes.
  EXPECT_EQ(out.size(), (2 + 22 + 4095 * 4 + 22 + 7) / 8);
  const test::DecodedSound decoded = test::decodeAdpcm(out, 1, frames);
  EXPECT_EQ(decoded.codeBits, 4);
  ASSERT_EQ(decoded.packets.size(), 2u);
  EXPECT_EQ(decoded.packets[1].sample[0], -1234);
  EXPECT_EQ(decoded.packets[1].index[0], 0);
}

// Frame by frame, so that a prediction or index leaving its range at any point shows.
TEST(AdpcmEncoder, PredictionSaturatesAndStepIndexStaysInRange) {
  std::vector<int16_t> swing;  // full-scale swings every frame, then a held extreme each side
  for (int i = 0; i < 2000; ++i) swing.push_back(i % 2 ? 32767 : -32768);
  swing.insert(swing.end(), 1000, 32767);
  const size_t topEnd = swing.size();
  swing.insert(swing.end(), 1000, -32768);
  for (int bits = 2; bits <= 5; ++bits) {
    SCOPED_TRACE(bits);
    AdpcmEncoder encoder(kMono16, bits);
    std::vector<uint8_t> out;
    int lowest = 0, highest = 0, topIndex = 0;
    for (size_t i = 0; i < swing.size(); ++i) {
      encoder.encode(&swing[i], 1, out);
      lowest = std::min(lowest, encoder.predicted(0));
      highest = std::max(highest, encoder.predicted(0));
      topIndex = std::max(topIndex, encoder.stepIndex(0));
      ASSERT_GE(encoder.stepIndex(0), 0);
      if (i + 1 == topEnd) {
        EXPECT_NEAR(encoder.predicted(0), 32767, 7);
      }
    }
    EXPECT_EQ(highest, 32767);
    EXPECT_EQ(lowest, -32768);
    EXPECT_EQ(topIndex, 88);
    EXPECT_NEAR(encoder.predicted(0), -32768, 7);
  }
}

// Four seconds of a stereo sweep through encoder and an independent decoder. Measured on this
// signal: 2 bits 17.4 dB, 3 bits 23.2 dB, 4 bits 28.7 dB, 5 bits 34.7 dB.
TEST(AdpcmEncoder, RoundTripKeepsTheSignal) {
  const size_t frames = 4 * 44100;
  const std::vector<int16_t> samples = sweep(frames, 2);
  const double minimumDb[] = {0, 0, 15, 20, 25, 25};
  for (int bits = 2; bits <= 5; ++bits) {
    SCOPED_TRACE(bits);
    const std::vector<uint8_t> out = encodeInPieces(kStereo16, bits, samples.data(), frames, {});
    const test::DecodedSound decoded = test::decodeAdpcm(out, 2, frames);
    ASSERT_EQ(decoded.samples.size(), samples.size());
    const double snr = test::snrDb(samples, decoded.samples);
    std::printf("    %d-bit codes: SNR %.1f dB\n", bits, snr);
    EXPECT_GT(snr, minimumDb[bits]);
  }
}

}  // namespace
}  // namespace quillon
