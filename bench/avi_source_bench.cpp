// What the AVI source costs beside the decoder it drives: the frames a movie at 8 or 25 frames
// per second shows of the benchmark clip, fetched through AviSource (decode, RGB conversion,
// 24-bit frame record) against decoding the same frames with libavcodec alone.

#include <benchmark/benchmark.h>

#include "avi_bench_clip.h"
#include "sources/AviSource.h"

namespace {

using namespace avi_bench;

void BM_AviSource(benchmark::State& state) {
  const Clip& clip = kClips[state.range(0)];
  int outFps = static_cast<int>(state.range(1));
  if (!writeClip(clip)) return state.SkipWithError("cannot write the clip");
  for (auto _ : state) {
    AviSource source;
    if (source.open(clipPath(clip).c_str()) != 0) return state.SkipWithError("cannot open the clip");
    for (int i = 0; i < outFramesFor(outFps); ++i) {
      VideoFrame frame;
      if (source.getFrame(frame, sourceIndex(i, outFps)) != 0) return state.SkipWithError("frame failed");
      benchmark::DoNotOptimize(frame.pixels.get());
    }
    state.counters["seeks"] = source.videoSeekCount();
  }
  state.SetLabel(clip.name);
}

// The floor: libavformat and libavcodec alone, decoding what any reader must decode to show
// those frames (for an intra-only codec only the frames shown, otherwise every frame up to them).
void BM_LibavcodecAlone(benchmark::State& state) {
  const Clip& clip = kClips[state.range(0)];
  int outFps = static_cast<int>(state.range(1));
  if (!writeClip(clip)) return state.SkipWithError("cannot write the clip");
  bool intraOnly = clip.codec == AV_CODEC_ID_MJPEG;
  for (auto _ : state) {
    ClipDecoder opened;
    if (!openClipDecoder(clip, opened)) return state.SkipWithError("cannot open the clip");
    ffmpeg::FormatContextPtr& input = opened.input;
    ffmpeg::CodecContextPtr& dec = opened.codec;
    auto packet = ffmpeg::makePacket();
    auto frame = ffmpeg::makeFrame();
    int next = 0, wanted = sourceIndex(0, outFps);
    for (int index = 0; av_read_frame(input.get(), packet.get()) >= 0 && next < outFramesFor(outFps);
         ++index) {
      if (!intraOnly || index == wanted) {
        avcodec_send_packet(dec.get(), packet.get());
        while (avcodec_receive_frame(dec.get(), frame.get()) == 0) benchmark::DoNotOptimize(frame->data[0]);
      }
      while (next < outFramesFor(outFps) && sourceIndex(next, outFps) <= index)
        wanted = sourceIndex(++next, outFps);
      av_packet_unref(packet.get());
    }
  }
  state.SetLabel(clip.name);
}

BENCHMARK(BM_AviSource)->Apply(outputRates);
BENCHMARK(BM_LibavcodecAlone)->Apply(outputRates);

}  // namespace

BENCHMARK_MAIN();
