#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "AdpcmDecoder.h"
#include "audio/AdpcmEncoder.h"
#include "audio/StreamTiming.h"

namespace quillon {
namespace {

// Five minutes at every pairing of a SWF rate with an awkward frame rate: the frames' shares
// add up to the sound's exact length, and no frame's share is more than a sample off its
// rate ÷ frame rate, so the sound never drifts from the pictures.
TEST(StreamTiming, SharesCarryTheirRoundingAcrossAFiveMinuteMovie) {
  struct Row {
    int rateCode;
    double hz;
    unsigned fps;
  } rows[] = {{0, 5512.5, 7}, {1, 11025, 8}, {2, 22050, 3}, {3, 44100, 25}, {3, 44100, 23}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hz);
    SCOPED_TRACE(row.fps);
    const uint64_t frames = 300 * uint64_t{row.fps};
    EXPECT_EQ(samplesForFrames(row.rateCode, row.fps, frames), static_cast<uint64_t>(300 * row.hz));
    const double share = row.hz / row.fps;
    for (uint64_t i = 0; i < frames; ++i) {
      const auto n = static_cast<double>(streamFrameStart(row.rateCode, row.fps, i + 1) -
                                         streamFrameStart(row.rateCode, row.fps, i));
      ASSERT_TRUE(n == std::floor(share) || n == std::ceil(share)) << "frame " << i << ": " << n;
      ASSERT_LT(std::fabs(static_cast<double>(streamFrameStart(row.rateCode, row.fps, i)) - i * share), 1.0);
    }
  }
}

double rmsError(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::pow(static_cast<double>(a[i]) - static_cast<double>(b[i]), 2);
  return std::sqrt(sum / static_cast<double>(a.size()));
}

// Each block is a sound of its own that starts on its frame's first sample, and the blocks
// played one after another are the sound the event form carries, within ADPCM's own error.
TEST(StreamTiming, BlocksDecodeToEachFramesShareOfTheEventSound) {
  struct Row {
    const char* name;
    int rateCode;
    bool stereo;
    int codeBits;
    unsigned fps;
  } rows[] = {
      {"5.5 kHz mono, 2-bit codes, 7 fps", 0, false, 2, 7},
      {"22 kHz stereo, 2-bit codes, 8 fps", 2, true, 2, 8},
      {"11 kHz stereo, 5-bit codes, 25 fps", 1, true, 5, 25},
      {"44 kHz mono, 5-bit codes, 2 fps (blocks of several packets)", 3, false, 5, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int channels = row.stereo ? 2 : 1;
    // Two tones a little over a second long, so that the last frame gets a part share.
    const size_t frames = samplesForFrames(row.rateCode, row.fps, row.fps + 1) - 5;
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c)
        pcm.push_back(static_cast<int16_t>(
            12000 * std::sin(2 * std::numbers::pi * (300 + 200 * c) * static_cast<double>(i) / 5512.5)));

    const std::vector<std::vector<uint8_t>> blocks =
        encodeStreamBlocks(row.rateCode, row.stereo, pcm.data(), frames, row.codeBits, row.fps);
    ASSERT_EQ(blocks.size(), row.fps + 1u);
    std::vector<int16_t> streamed;
    for (size_t b = 0; b < blocks.size(); ++b) {
      const uint64_t begin = streamFrameStart(row.rateCode, row.fps, b);
      const size_t share =
          std::min<uint64_t>(streamFrameStart(row.rateCode, row.fps, b + 1), frames) - begin;
      const test::DecodedSound decoded = test::decodeAdpcm(blocks[b], channels, share);
      ASSERT_EQ(decoded.codeBits, row.codeBits) << "block " << b;
      ASSERT_EQ(decoded.samples.size(), share * channels) << "block " << b;
      ASSERT_FALSE(decoded.packets.empty());
      for (int c = 0; c < channels; ++c)
        EXPECT_EQ(decoded.packets[0].sample[c], pcm[begin * channels + c]) << "block " << b;
      // Nothing but the code-size field, the packet heads and the codes, padded to a byte.
      const size_t bits = 2 + ((share + 4095) / 4096) * 22 * channels +
                          (share - (share + 4095) / 4096) * channels * row.codeBits;
      EXPECT_EQ(blocks[b].size(), (bits + 7) / 8) << "block " << b;
      streamed.insert(streamed.end(), decoded.samples.begin(), decoded.samples.end());
    }

    AdpcmEncoder encoder(row.rateCode * 4 + 2 + channels - 1, row.codeBits);
    std::vector<uint8_t> whole;
    encoder.encode(pcm.data(), frames, whole);
    encoder.finish(whole);
    const std::vector<int16_t> event = test::decodeAdpcm(whole, channels, frames).samples;
    ASSERT_EQ(streamed.size(), event.size());
    // Restarting the predictor at every block costs nothing beyond the codes' own coarseness.
    EXPECT_LT(rmsError(streamed, pcm), rmsError(event, pcm) * 1.25 + 1);
    EXPECT_LT(rmsError(streamed, event), rmsError(event, pcm) * 2 + 1);
  }
}

}  // namespace
}  // namespace quillon
