#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sources/PcmSoundTrack.h"
#include "sources/SourceStatus.h"

namespace quillon {
namespace {

using source_status::kOk;

const std::string kClip = std::string(QUILLON_TEST_DATA_DIR) + "/wave/pcm16_stereo_44100.wav";

/// Sample frames [first, first + count) as the track hands them out, channels interleaved.
std::vector<int16_t> readFrames(const PcmSoundTrack& track, int first, int count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(count, 1)) * 2 *
                             static_cast<size_t>(track.channels()));
  int bytesRead = 0, samplesRead = 0;
  EXPECT_EQ(
      track.readAudio(first, count, bytes.data(), static_cast<int>(bytes.size()), bytesRead, samplesRead),
      kOk);
  EXPECT_EQ(samplesRead, count);
  std::vector<int16_t> values(static_cast<size_t>(bytesRead) / 2);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return values;
}

/// What fit(offset, frames) makes of `samples`: frame s moves to s + offset, the track lasts
/// exactly `frames`, and silence fills the rest.
std::vector<int16_t> fitted(const std::vector<int16_t>& samples, int channels, int64_t offset,
                            int64_t frames) {
  const int64_t have = static_cast<int64_t>(samples.size()) / channels;
  std::vector<int16_t> out(static_cast<size_t>(std::max<int64_t>(frames, 0) * channels), 0);
  for (int64_t f = 0; f < std::max<int64_t>(frames, 0); ++f) {
    const int64_t from = f - offset;
    if (from < 0 || from >= have) continue;
    for (int c = 0; c < channels; ++c)
      out[static_cast<size_t>(f * channels + c)] = samples[static_cast<size_t>(from * channels + c)];
  }
  return out;
}

// The fitted track keeps only the decoded samples it still shows and implies the silence around
// them: whatever it hands out must be what padding and cutting a copy would give, also when a
// track is fitted again (what one fit cut or padded stays silent).
TEST(PcmSoundTrack, FittingShiftsCutsAndPadsAsACopyWould) {
  using Fit = std::pair<int64_t, int64_t>;  // offset, frames
  struct Row {
    const char* name;
    std::vector<Fit> fits;
  };
  const Row rows[] = {
      {"a late start pads silence before and after", {{300, 1500}}},
      {"an early start cuts the beginning", {{-250, 1000}}},
      {"a shorter track cuts the end", {{0, 400}}},
      {"late and cut", {{200, 700}}},
      {"a start past the end leaves silence", {{-1500, 300}}},
      {"no length", {{100, 0}}},
      {"a negative length is none", {{0, -5}}},
      {"fitted again, later and longer", {{300, 1500}, {-100, 1200}}},
      {"a cut beginning stays cut when moved back", {{-250, 1000}, {400, 1600}}},
      {"a cut end stays silent when lengthened", {{0, 400}, {0, 1000}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PcmSoundTrack track;
    track.load(kClip, nullptr);
    ASSERT_EQ(track.state(), PcmSoundTrack::State::Loaded) << track.why();
    const int channels = track.channels();
    std::vector<int16_t> expected = readFrames(track, 0, static_cast<int>(track.frameCount()));
    ASSERT_GT(expected.size(), 0u);
    for (const auto& [offset, frames] : r.fits) {
      track.fit(offset, frames);
      expected = fitted(expected, channels, offset, frames);
    }
    const auto length = static_cast<int>(expected.size()) / channels;
    ASSERT_EQ(track.frameCount(), length);
    EXPECT_EQ(readFrames(track, 0, length), expected);
    // A read that starts inside the track finds the same samples.
    const int first = length / 3, count = std::min(50, length - first);
    const auto at = expected.begin() + first * channels;
    EXPECT_EQ(readFrames(track, first, count), std::vector<int16_t>(at, at + count * channels));
  }
}

}  // namespace
}  // namespace quillon
