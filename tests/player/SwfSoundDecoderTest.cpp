#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/AdpcmEncoder.h"
#include "player/SwfSoundDecoder.h"

namespace quillon {
namespace {

SwfSound adpcm(std::vector<uint8_t> data, bool stereo, uint32_t frames) {
  SwfSound s;
  s.format = 1;
  s.rateCode = 1;
  s.is16Bit = true;
  s.stereo = stereo;
  s.sampleCount = frames;
  s.data = std::move(data);
  return s;
}

// Streams whose encoding is known: the decoder must land on the encoder's own predictions.
TEST(SwfSoundDecoderTest, DecodesKnownAdpcmStreams) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool stereo;
    uint32_t frames;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      {"4-bit mono", {0x80, 0x00, 0x34, 0x34, 0x90}, false, 4, {0, 0, 0, 1574}},
      {"5-bit stereo",
       {0xC0, 0x19, 0x23, 0xFF, 0x9C, 0x8C, 0xF7, 0x46, 0x00},
       true,
       3,
       {100, -100, 0, 0, 496, -496}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcmSound pcm = decodeSound(adpcm(c.data, c.stereo, c.frames));
    EXPECT_EQ(pcm.channels, c.stereo ? 2 : 1);
    EXPECT_EQ(pcm.sampleRate, 11025);
    ASSERT_EQ(pcm.samples.size(), c.expected.size());
    EXPECT_EQ(pcm.samples.front(), c.expected.front());
    EXPECT_EQ(pcm.samples.back(), c.expected.back());
  }
}

// Every code size, mono and stereo, over more than one 4096-frame packet: each decoded sample is
// the encoder's prediction, so the stream ends where the encoder's state ends and every packet
// restarts from the exact input sample.
TEST(SwfSoundDecoderTest, RoundTripsTheEncoderAcrossPackets) {
  constexpr uint32_t kFrames = 9000;
  for (int codeBits = 2; codeBits <= 5; ++codeBits) {
    for (bool stereo : {false, true}) {
      SCOPED_TRACE(testing::Message() << codeBits << " bits, " << (stereo ? "stereo" : "mono"));
      int channels = stereo ? 2 : 1;
      std::vector<int16_t> input;
      for (uint32_t i = 0; i < kFrames; ++i)
        for (int c = 0; c < channels; ++c)
          input.push_back(
              static_cast<int16_t>(12000 * std::sin(i * (0.03 + 0.02 * c)) + 3000 * std::sin(i * 0.31)));
      AdpcmEncoder encoder(stereo ? 3 : 2, codeBits);
      std::vector<uint8_t> data;
      encoder.encode(input.data(), kFrames, data);
      encoder.finish(data);
      PcmSound pcm = decodeSound(adpcm(data, stereo, kFrames));
      ASSERT_EQ(pcm.samples.size(), input.size());
      for (uint32_t packetStart : {0u, 4096u, 8192u})
        for (int c = 0; c < channels; ++c)
          EXPECT_EQ(pcm.samples[packetStart * channels + c], input[packetStart * channels + c]);
      for (int c = 0; c < channels; ++c)
        EXPECT_EQ(pcm.samples[(kFrames - 1) * channels + c], encoder.predicted(c));
      double error = 0, signal = 0;
      for (size_t i = 0; i < input.size(); ++i) {
        error += std::pow(pcm.samples[i] - input[i], 2);
        signal += std::pow(input[i], 2);
      }
      EXPECT_GT(10 * std::log10(signal / error), codeBits == 2 ? 3.0 : 6.0 * (codeBits - 1));
    }
  }
}

TEST(SwfSoundDecoderTest, StopsWhereTheDataEndsAndDecodesRawPcm) {
  // The header claims a million frames; the data holds the raw frame and 12 two-bit codes.
  PcmSound cut = decodeSound(adpcm({0x00, 0x00, 0x34, 0x00, 0x00, 0x00}, false, 1000000));
  EXPECT_EQ(cut.samples.size(), 1u + 12u);

  SwfSound raw;
  raw.format = 3;
  raw.rateCode = 3;
  raw.is16Bit = true;
  raw.sampleCount = 2;
  raw.data = {0x34, 0x12, 0x00, 0x80, 0x77};
  EXPECT_EQ(decodeSound(raw).samples, (std::vector<int16_t>{0x1234, -32768}));
  raw.is16Bit = false;
  raw.data = {0x80, 0xFF, 0x00};
  EXPECT_EQ(decodeSound(raw).samples, (std::vector<int16_t>{0, 127 * 256}));

  SwfSound mp3 = raw;
  mp3.format = 2;
  EXPECT_TRUE(decodeSound(mp3).samples.empty());
}

}  // namespace
}  // namespace quillon
