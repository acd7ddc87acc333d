/*
 * Runs small hand-made sound frames through SoundMixer and checks both the samples and which
 * frames the mixer accepts. soundFrame builds an input frame, makeFor sets up the conversion for
 * it, and mixed drives the resulting resampler context directly. makeFor has to succeed before
 * serves can accept a frame or mixed can convert one.
 */
#include "platform/SoundMixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/FfmpegInput.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace quillon::ffmpeg {
namespace {

/// A sound frame of `samples` per channel in `format`, its planes filled from `values` (each
/// plane's, or the interleaved samples', bytes in order).
FramePtr soundFrame(AVSampleFormat format, int channels, bool namedLayout, int rate, int samples,
                    const void* values) {
  FramePtr frame = makeFrame();
  // Format, sample count and layout must be set before av_frame_get_buffer, which sizes the planes
  // from them.
  frame->format = format;
  frame->sample_rate = rate;
  frame->nb_samples = samples;
  // The other branch gives a layout that states only how many channels there are, not which
  // speakers they are.
  if (namedLayout)
    av_channel_layout_default(&frame->ch_layout, channels);
  else
    frame->ch_layout = AVChannelLayout{AV_CHANNEL_ORDER_UNSPEC, channels, {0}, nullptr};
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  const int bytes = av_get_bytes_per_sample(format);
  const bool planar = av_sample_fmt_is_planar(format);
  const auto* from = static_cast<const uint8_t*>(values);
  // Three planar stereo 16-bit samples give 2 * 3 * 1 = 6 bytes in each of two planes; two
  // interleaved ones give 2 * 2 * 2 = 8 bytes in a single plane. The size is computed because a
  // frame's linesize may include alignment padding.
  const size_t plane = static_cast<size_t>(bytes * samples * (planar ? 1 : channels));
  for (int p = 0; p < (planar ? channels : 1); ++p)
    std::memcpy(frame->extended_data[p], from + p * plane, plane);
  return frame;
}

/// The frame through a mixer made for it: interleaved 16-bit samples in `channels` at its rate.
std::vector<int16_t> mixed(SoundMixer& mixer, const AVFrame& frame, int channels) {
  // swr_get_out_samples gives an upper bound per channel, so the buffer may start too long and is
  // cut to the real count below.
  std::vector<int16_t> out(
      static_cast<size_t>(swr_get_out_samples(mixer.get(), frame.nb_samples) * channels));
  auto* to = reinterpret_cast<uint8_t*>(out.data());
  // Both counts are per channel, hence the division by channels.
  const int got = swr_convert(mixer.get(), &to, static_cast<int>(out.size()) / channels,
                              const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
  // A negative result is an error and yields an empty vector, which then fails the comparison with
  // the expected samples.
  out.resize(static_cast<size_t>(std::max(got, 0) * channels));
  return out;
}

TEST(SoundMixer, TurnsEachFormAndLayoutIntoInterleavedSixteenBits) {
  // Full scale is 32768, so 0.5 becomes 16384, while 1.0 would be 32768 and is clipped to 32767.
  const float monoFloat[] = {0.5f, -0.5f, 1.0f};
  const int16_t planarStereo[] = {1000, 2000, 3000, -1000, -2000, -3000};  // left plane, right plane
  const int16_t interleaved[] = {7, -7, 8, -8};
  const struct {
    const char* name;
    AVSampleFormat format;
    int channels;
    bool namedLayout;
    int samples;
    const void* values;
    int outChannels;
    std::vector<int16_t> expected;
  } rows[] = {
      {"mono float", AV_SAMPLE_FMT_FLT, 1, true, 3, monoFloat, 1, {16384, -16384, 32767}},
      {"planar stereo interleaved",
       AV_SAMPLE_FMT_S16P,
       2,
       true,
       3,
       planarStereo,
       2,
       {1000, -1000, 2000, -2000, 3000, -3000}},
      {"two channels of no named layout read as stereo",
       AV_SAMPLE_FMT_S16,
       2,
       false,
       2,
       interleaved,
       2,
       {7, -7, 8, -8}},
  };
  quietLogs();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const FramePtr frame =
        soundFrame(row.format, row.channels, row.namedLayout, 44100, row.samples, row.values);
    ASSERT_TRUE(frame);
    SoundMixer mixer;
    EXPECT_FALSE(mixer.serves(*frame));
    // The output rate equals the frame's, so no resampling alters the values or holds samples
    // back.
    ASSERT_EQ(mixer.makeFor(*frame, row.outChannels, AV_SAMPLE_FMT_S16, 44100), SoundMixer::Made::Ready);
    EXPECT_TRUE(mixer.serves(*frame));
    EXPECT_EQ(mixed(mixer, *frame, row.outChannels), row.expected);
  }
}

TEST(SoundMixer, ServesOnlyFramesLikeItsOwnAndRefusesWhatItCannotConvert) {
  quietLogs();
  // Eight values cover the largest frame here, 4 samples in 2 channels.
  const int16_t silence[8] = {};
  const FramePtr made = soundFrame(AV_SAMPLE_FMT_S16, 2, true, 44100, 4, silence);
  SoundMixer mixer;
  ASSERT_EQ(mixer.makeFor(*made, 2, AV_SAMPLE_FMT_S16, 44100), SoundMixer::Made::Ready);
  // Each row differs from the frame the mixer was made for in one property only.
  const struct {
    const char* name;
    FramePtr frame;
  } others[] = {
      {"another rate", soundFrame(AV_SAMPLE_FMT_S16, 2, true, 48000, 4, silence)},
      {"another format", soundFrame(AV_SAMPLE_FMT_S16P, 2, true, 44100, 4, silence)},
      {"another layout", soundFrame(AV_SAMPLE_FMT_S16, 1, true, 44100, 4, silence)},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.name);
    ASSERT_TRUE(other.frame);
    EXPECT_FALSE(mixer.serves(*other.frame));
  }
  // A rate of 0 has no conversion: no context is left, and the mixer serves nothing.
  FramePtr noRate = soundFrame(AV_SAMPLE_FMT_S16, 2, true, 44100, 4, silence);
  noRate->sample_rate = 0;
  EXPECT_EQ(mixer.makeFor(*noRate, 2, AV_SAMPLE_FMT_S16, 44100), SoundMixer::Made::Refused);
  EXPECT_FALSE(mixer);
  // This is the frame the mixer was first made for, so a refused makeFor does not fall back on the
  // earlier conversion.
  EXPECT_FALSE(mixer.serves(*made));
}

}  // namespace
}  // namespace quillon::ffmpeg
