#include "platform/DecodePump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FfmpegInput.h"
#include "support/TestClips.h"
#include "support/TestFiles.h"

namespace quillon::ffmpeg {
namespace {

/// A clip's first video stream, opened with its decoder.
struct OpenedClip {
  FormatContextPtr format;
  CodecContextPtr codec;
  int stream = -1;
};

OpenedClip openClip(const std::string& path) {
  OpenedClip clip;
  Result<FormatContextPtr> opened = openInput(path, nullptr, -1);
  if (!opened) return {};
  clip.format = std::move(opened).value();
  if (avformat_find_stream_info(clip.format.get(), nullptr) < 0) return {};
  clip.stream = av_find_best_stream(clip.format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (clip.stream < 0) return {};
  const AVCodecParameters& par = *clip.format->streams[clip.stream]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(par.codec_id);
  clip.codec.reset(decoder ? avcodec_alloc_context3(decoder) : nullptr);
  if (!clip.codec || avcodec_parameters_to_context(clip.codec.get(), &par) < 0 ||
      avcodec_open2(clip.codec.get(), decoder, nullptr) < 0)
    return {};
  return clip;
}

// Ten pictures 40 ms apart, stored with B pictures so that decoding order is not showing order:
// the pump must give, at each requested time, the picture on screen then.
TEST(DecodePump, GivesThePictureOnScreenAtEachTime) {
  test::TempDir dir;
  const std::string path = dir.file("clip.mkv");
  ASSERT_TRUE(test::makeTestClip(path, 33, 17, 10, "-c:v mpeg4 -bf 2 -g 5 -f matroska"));
  quietLogs();
  const struct {
    const char* name;
    bool countPictures;                              ///< every picture timed by its place: 0, 1, 2, …
    std::vector<std::pair<int64_t, int64_t>> shown;  ///< requested time, the picture's time
  } rows[] = {
      {"by their times",
       false,
       {{-5, 0}, {0, 0}, {39, 0}, {40, 40}, {41, 40}, {200, 200}, {359, 320}, {10'000, 360}}},
      {"by their places", true, {{-5, 0}, {0, 0}, {3, 3}, {8, 8}, {1'000, 9}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    OpenedClip clip = openClip(path);
    ASSERT_TRUE(clip.codec);
    ASSERT_EQ(av_q2d(clip.format->streams[clip.stream]->time_base), 0.001);
    DecodePump pump;
    ASSERT_TRUE(pump.start({.streamIndex = clip.stream, .countPictures = row.countPictures}));
    for (const auto& [time, expected] : row.shown) {
      const Result<const AVFrame*> shown = pump.shownAt(
          *clip.format, *clip.codec, [t = time](const AVFrame& f) { return presentationTime(f) <= t; });
      ASSERT_TRUE(shown) << "at " << time << ": " << shown.reason();
      EXPECT_EQ(presentationTime(**shown), expected) << "at " << time;
    }
    EXPECT_EQ(pump.shownCount(), 10u) << "every picture came on screen once";
    // After a seek back to the start the input is read on from there: the first picture again.
    ASSERT_GE(av_seek_frame(clip.format.get(), clip.stream, 0, AVSEEK_FLAG_BACKWARD), 0);
    avcodec_flush_buffers(clip.codec.get());
    pump.restart();
    const Result<const AVFrame*> again =
        pump.shownAt(*clip.format, *clip.codec, [](const AVFrame& f) { return presentationTime(f) <= 0; });
    ASSERT_TRUE(again) << again.reason();
    EXPECT_EQ(presentationTime(**again), 0);
  }
}

TEST(DecodePump, AnInputWithNoPictureGivesNone) {
  test::TempDir dir;
  const std::string path = dir.file("clip.mkv");
  ASSERT_TRUE(test::makeTestClip(path, 16, 16, 3, "-c:v mpeg4 -f matroska"));
  quietLogs();
  OpenedClip clip = openClip(path);
  ASSERT_TRUE(clip.codec);
  DecodePump pump;
  // Another stream's packets only: the decoder is drained without a picture.
  ASSERT_TRUE(pump.start({.streamIndex = clip.stream + 1}));
  const Result<const AVFrame*> shown =
      pump.shownAt(*clip.format, *clip.codec, [](const AVFrame&) { return true; });
  EXPECT_FALSE(shown);
  EXPECT_EQ(shown.reason(), "") << "a stream that just ended is no decoder's failure";
  EXPECT_EQ(pump.shownCount(), 0u);
}

}  // namespace
}  // namespace quillon::ffmpeg
