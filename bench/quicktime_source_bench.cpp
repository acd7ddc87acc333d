// The QuickTime source sampling a 30 s H.264 movie at 10 frames per second (decode, conversion to
// the movie box's 24-bit picture, fillFrame) against libavcodec alone decoding the same movie.
#include "quicktime_bench_movie.h"
#include "sources/QuickTimeSource.h"

namespace {

using namespace quicktime_bench;

void BM_LibavcodecDecodeAlone(benchmark::State& state) {
  if (!movie().ok) return state.SkipWithError("no ffmpeg command-line tool to make the movie");
  for (auto _ : state) {
    int pictures = 0;
    if (!decodeAll(movie().path, [&](const AVFrame&, int) { ++pictures; }))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pictures);
  }
}
BENCHMARK(BM_LibavcodecDecodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuickTimeSourceFrames(benchmark::State& state) {
  if (!movie().ok) return state.SkipWithError("no ffmpeg command-line tool to make the movie");
  for (auto _ : state) {
    quillon::QuickTimeSource source;
    if (source.open(movie().path.c_str()) != 0) return state.SkipWithError("open failed");
    const int frames = source.getFrameCount();
    for (int k = 0; k < frames; ++k) {
      quillon::VideoFrame frame;
      if (source.getFrame(frame, k) != 0) return state.SkipWithError("frame failed");
      benchmark::DoNotOptimize(frame.pixels.get());
    }
  }
}
BENCHMARK(BM_QuickTimeSourceFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
