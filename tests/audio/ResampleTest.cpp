/*
 * Checks how an input rate is matched to a SWF rate and how samples are then converted to it. The
 * rate tests probe both sides of each tolerance limit. The conversion tests synthesize a tone,
 * pass it through the resampler and compare the output with the same tone computed directly at the
 * target rate. The remaining tests cover mixing six channels down and requests that must be
 * refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/SwfRate.h"
#include "convert/SwfResample.h"
#include "platform/AudioResampler.h"

namespace quillon {
namespace {

TEST(SwfRate, KeepsNearRatesAndResamplesTheRestUpward) {
  struct Row {
    int hz;
    int rateCode;
    bool resample;
  } rows[] = {
      // 1 % around 5512.5 Hz is 5457.375 to 5567.625 Hz, and so on for the others.
      {5512, 0, false},  {5458, 0, false},  {5457, 0, true},   {5000, 0, true},   {1000, 0, true},
      {8000, 1, true},   {10915, 1, false}, {10914, 1, true},  {11025, 1, false}, {12000, 2, true},
      {16000, 2, true},  {22000, 2, false}, {22050, 2, false}, {24000, 3, true},  {32000, 3, true},
      {44100, 3, false}, {44541, 3, false}, {44542, 3, true},  {48000, 3, true},  {768000, 3, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hz);
    const auto rate = swfRateFor(row.hz);
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->rateCode, row.rateCode);
    EXPECT_EQ(rate->needsResample, row.resample);
  }
  // Together with the accepted 1000 and 768000 above, 999 and 768001 pin both ends of the
  // supported range.
  for (int hz : {-1, 0, 999, 768001}) {
    SCOPED_TRACE(hz);
    EXPECT_FALSE(swfRateFor(hz));
  }
}

// Channel c is shifted by c radians, so swapped or mixed channels do not match the ideal tone
// either.
std::vector<int16_t> tone(double hz, int rate, size_t frames, int channels) {
  std::vector<int16_t> s;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s.push_back(static_cast<int16_t>(10000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate + c)));
  return s;
}

/// Signal-to-error ratio against the ideal tone at the output rate, away from the edges: a
/// wrong speed, a delay or aliasing all show as error.
double snrAgainstIdeal(const std::vector<int16_t>& out, double hz, double rate, int channels) {
  double signal = 0, noise = 0;
  const size_t frames = out.size() / static_cast<size_t>(channels);
  // Skips 200 frames at each end, where the resampler has no neighbours on one side. Writing i +
  // 200 avoids the unsigned wraparound of frames - 200. With 400 frames or fewer nothing is
  // summed, and the NaN that results fails the callers' EXPECT_GT.
  for (size_t i = 200; i + 200 < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double ideal = 10000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate + c);
      const double e = out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] - ideal;
      signal += ideal * ideal;
      noise += e * e;
    }
  return 10 * std::log10(signal / noise);
}

TEST(Resample, ConvertsRateWithoutDelayOrSpeedChange) {
  struct Row {
    int inHz;
    int channels;
  } rows[] = {{48000, 2}, {8000, 1}, {32000, 2}, {16000, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.inHz);
    const auto rate = swfRateFor(row.inHz);
    // A row whose rate were kept as it is would not exercise the conversion.
    ASSERT_TRUE(rate && rate->needsResample);
    const size_t frames = static_cast<size_t>(row.inHz) / 2;
    const std::vector<int16_t> in = tone(1000, row.inHz, frames, row.channels);
    std::vector<int16_t> out;
    ASSERT_TRUE(resampleToSwfRate(in.data(), frames, row.inHz, row.channels, *rate, row.channels, out));
    // The input lasts half a second, so the output should hold half the target rate in frames:
    // 24000 frames at 48000 Hz become about 22050.
    const double expectedFrames = rate->targetHz / 2;
    EXPECT_NEAR(static_cast<double>(out.size()) / row.channels, expectedFrames, 2);
    // 40 dB corresponds to an error of about 1 % of the tone's amplitude.
    EXPECT_GT(snrAgainstIdeal(out, 1000, rate->targetHz, row.channels), 40);
  }
}

TEST(Resample, ReachesTheHalfRateOf5512Hz) {
  const auto rate = swfRateFor(4000);
  ASSERT_TRUE(rate);
  ASSERT_EQ(rate->targetHz, 5512.5);
  // At 5512.5 Hz two seconds come to a whole 11025 frames.
  const std::vector<int16_t> in = tone(500, 4000, 8000, 1);  // two seconds
  std::vector<int16_t> out;
  ASSERT_TRUE(resampleToSwfRate(in.data(), 8000, 4000, 1, *rate, 1, out));
  EXPECT_NEAR(static_cast<double>(out.size()), 11025, 2);
  EXPECT_GT(snrAgainstIdeal(out, 500, 5512.5, 1), 40);
}

// Six channels at one rate: front left and right carry the tone in opposite phase, the others
// silence, so stereo keeps each side and a mono mix cancels out.
TEST(Resample, MixesSurroundDownToStereoAndMono) {
  const size_t frames = 4410;
  std::vector<int16_t> in(frames * 6, 0);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 44100));
    in[i * 6] = v;
    in[i * 6 + 1] = static_cast<int16_t>(-v);
  }
  std::vector<int16_t> stereo, mono;
  // Input and output rates are equal, so only the mixing is at work and the frame counts must
  // match exactly.
  ASSERT_TRUE(resamplePcm16(in.data(), frames, 44100, 6, 44100, 2, stereo));
  ASSERT_TRUE(resamplePcm16(in.data(), frames, 44100, 6, 44100, 1, mono));
  ASSERT_EQ(stereo.size(), frames * 2);
  ASSERT_EQ(mono.size(), frames);
  double left = 0, right = 0, cross = 0, monoEnergy = 0;
  for (size_t i = 0; i < frames; ++i) {
    left += std::abs(stereo[2 * i]);
    right += std::abs(stereo[2 * i + 1]);
    // The right channel is the left one negated, so this sum turns negative if the sides are
    // swapped or the polarity is inverted.
    cross += static_cast<double>(stereo[2 * i]) * in[i * 6];
    monoEnergy += std::abs(mono[i]);
  }
  // The mean magnitude of a sine of amplitude 10000 is about 6366; the limit of 2000 leaves room
  // for a mix that lowers the level.
  EXPECT_GT(left / frames, 2000);
  EXPECT_GT(right / frames, 2000);
  EXPECT_GT(cross, 0);
  EXPECT_LT(monoEnergy / frames, 50);
}

TEST(Resample, RefusesImpossibleRequests) {
  const int16_t one[2] = {1, 2};
  // Starts with a leftover sample, so that the final check can tell a cleared vector from an
  // untouched one.
  std::vector<int16_t> out = {9};
  EXPECT_FALSE(resamplePcm16(one, 1, 0, 1, 44100, 1, out));
  EXPECT_FALSE(resamplePcm16(one, 1, 44100, 0, 44100, 1, out));
  EXPECT_FALSE(resamplePcm16(nullptr, 1, 44100, 1, 44100, 1, out));
  // A length whose result would not fit in memory is refused before anything is allocated.
  EXPECT_FALSE(resamplePcm16(one, size_t{1} << 40, 1000, 1, 44100, 1, out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace quillon
