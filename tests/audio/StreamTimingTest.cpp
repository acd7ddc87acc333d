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
  for (size_t i = 0; i < a.size(); ++i)
    sum += std::pow(static_cast<double>(a[i]) - static_cast<double>(b[i]), 2);
  return std::sqrt(sum / static_cast<double>(a.size()));
}

// Each block is a sound of its own that starts on the first sample of its share, and the blocks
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
    const std::vector<StreamBlockPlan> plan =
        planStreamBlocks(row.rateCode, row.stereo, frames, row.codeBits, row.fps);
    ASSERT_EQ(blocks.size(), row.fps + 1u);
    ASSERT_EQ(plan.size(), blocks.size());
    std::vector<int16_t> streamed;
    for (size_t b = 0; b < blocks.size(); ++b) {
      const uint64_t begin = plan[b].begin;
      const size_t share = plan[b].frames;
      const test::DecodedSound decoded = test::decodeAdpcm(blocks[b], channels, share);
      ASSERT_EQ(decoded.codeBits, plan[b].codeBits) << "block " << b;
      ASSERT_EQ(decoded.samples.size(), share * channels) << "block " << b;
      ASSERT_FALSE(decoded.packets.empty());
      for (int c = 0; c < channels; ++c)
        EXPECT_EQ(decoded.packets[0].sample[c], pcm[begin * channels + c]) << "block " << b;
      // Nothing but the code-size field, the packet heads and the codes, padded to a byte.
      const size_t bits = 2 + ((share + 4095) / 4096) * 22 * channels +
                          (share - (share + 4095) / 4096) * channels * static_cast<size_t>(plan[b].codeBits);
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

/// The sample frames a reader that knows only a block's size finds in it, as FFmpeg's does: it
/// reads the code size from the block's first two bits, takes packets of 4096 frames, and counts
/// every packet header or frame of codes that fits in the bits after the code-size field.
uint64_t framesBySize(const std::vector<uint8_t>& block, int channels) {
  const uint64_t codeBits = (block.at(0) >> 6) + 2u;
  const uint64_t bits = block.size() * 8 - 2;
  const uint64_t header = 22u * static_cast<uint64_t>(channels),
                 frame = codeBits * static_cast<uint64_t>(channels);
  const uint64_t packet = header + 4095 * frame;
  const uint64_t left = bits % packet;
  return bits / packet * 4096 + (left >= header ? 1 + (left - header) / frame : 0);
}

// Every block of a stream decodes to exactly its share in a reader that counts by size, over
// every rate, mono and stereo, every code size and frame rates from 2 (blocks of several
// packets) to 25, for eight sound lengths in a row, so that the last block meets every
// remainder. Every block but the last two leaves no padding bits, except where no length of as
// many packets can (2- and 4-bit stereo always keep some); the last may take more bits per code to
// fit. The blocks cover the sound, each within a few samples of its frame's start.
TEST(StreamTiming, BlocksHoldNoStraySamplesForASizeCountingReader) {
  for (int rateCode = 0; rateCode < 4; ++rateCode)
    for (const bool stereo : {false, true})
      for (int codeBits = 2; codeBits <= 5; ++codeBits)
        for (const unsigned fps : {2u, 8u, 25u}) {
          const int channels = stereo ? 2 : 1;
          const uint64_t frames = 4;
          for (uint64_t length = samplesForFrames(rateCode, fps, frames) - 4;
               length < samplesForFrames(rateCode, fps, frames) + 4; ++length) {
            SCOPED_TRACE(testing::Message()
                         << "rate code " << rateCode << (stereo ? " stereo " : " mono ") << codeBits
                         << "-bit " << fps << " fps, " << length << " samples");
            std::vector<int16_t> pcm(length * static_cast<uint64_t>(channels));
            for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
            const std::vector<StreamBlockPlan> plan =
                planStreamBlocks(rateCode, stereo, length, codeBits, fps);
            const std::vector<std::vector<uint8_t>> blocks =
                encodeStreamBlocks(rateCode, stereo, pcm.data(), length, codeBits, fps);
            ASSERT_EQ(blocks.size(), plan.size());
            ASSERT_EQ(blocks.size(), length > samplesForFrames(rateCode, fps, frames) ? frames + 1 : frames);
            uint64_t covered = 0;
            for (size_t b = 0; b < blocks.size(); ++b) {
              SCOPED_TRACE(testing::Message() << "block " << b);
              const bool last = b + 1 == blocks.size();
              EXPECT_EQ(plan[b].begin, covered);
              covered += plan[b].frames;
              EXPECT_LE(std::max(plan[b].begin, streamFrameStart(rateCode, fps, b)) -
                            std::min(plan[b].begin, streamFrameStart(rateCode, fps, b)),
                        8u);
              EXPECT_EQ(framesBySize(blocks[b], channels), plan[b].frames);
              EXPECT_EQ(test::decodeAdpcm(blocks[b], channels, plan[b].frames).samples.size(),
                        plan[b].frames * static_cast<uint64_t>(channels));
              if (last) {
                EXPECT_GE(plan[b].codeBits, codeBits);
                continue;
              }
              EXPECT_EQ(plan[b].codeBits, codeBits);
              const auto bitsOf = [&](uint64_t n) {
                const uint64_t packets = (n + 4095) / 4096;
                return 2 + packets * 22 * static_cast<uint64_t>(channels) +
                       (n - packets) * static_cast<uint64_t>(channels * codeBits);
              };
              // Whether a length of as many packets, as near the frame's share, fills its bytes.
              bool avoidable = false;
              for (uint64_t n = plan[b].frames - 8; n <= plan[b].frames + 8; ++n)
                avoidable =
                    avoidable || ((n + 4095) / 4096 == (plan[b].frames + 4095) / 4096 && bitsOf(n) % 8 == 0);
              // The block before the last may keep fewer padding bits than a frame of codes, so
              // that the last keeps its code size.
              if (avoidable && b + 2 < blocks.size()) {
                EXPECT_EQ(blocks[b].size() * 8, bitsOf(plan[b].frames)) << "padding bits";
              }
            }
            EXPECT_EQ(covered, length);
          }
        }
}

}  // namespace
}  // namespace quillon
