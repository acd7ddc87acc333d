// What --max-size costs in a whole conversion on one thread: a 4 s, 25 fps, 1920 x 1080 clip at
// 25 frames per second, kept at its size and shrunk to 1280 x 720 and 640 x 360. The MP4 is
// scaled in the conversion of its decoded pictures, the Motion JPEG AVI after it. The clips are
// made once per run by FFmpeg's command-line tool.

#include <benchmark/benchmark.h>

#include <string>

#include "BenchFiles.h"
#include "convert/Generate.h"
#include "convert/UserInterface.h"

namespace {

const std::string& clip(const std::string& extension) {
  static std::string paths[2];
  std::string& path = paths[extension == "avi" ? 1 : 0];
  if (path.empty()) {
    const std::string codec = extension == "avi" ? "-c:v mjpeg -q:v 3" : "-c:v mpeg4 -q:v 3";
    path = quillon::bench::ffmpegClip("/tmp/quillon-resize-bench-1080p-4s." + extension,
                                      "-f lavfi -i testsrc2=s=1920x1080:r=25:d=4 " + codec);
  }
  return path;
}

/// range(0): 0 the MP4, 1 the AVI; range(1): the bound's height (0: none), 16:9.
void BM_ConvertAtSize(benchmark::State& state) {
  const std::string& input = clip(state.range(0) == 0 ? "mp4" : "avi");
  if (input.empty()) return state.SkipWithError("cannot make the clip");
  const int height = static_cast<int>(state.range(1));
  for (auto _ : state) {
    quillon::ConversionSettings settings;
    settings.inputPath = input;
    settings.requestedOutputPath = "/tmp/quillon-resize-bench.swf";
    settings.frameRate = 25;
    settings.jobs = 1;
    settings.encodeAudio = 0;
    settings.useExternalAudio = 1;
    if (height > 0) settings.sizing = {.maxWidth = height * 16 / 9, .maxHeight = height};
    quillon::SilentUserInterface ui;
    if (!quillon::generate(settings, ui)) return state.SkipWithError("the conversion failed");
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ConvertAtSize)
    ->ArgsProduct({{0, 1}, {0, 720, 360}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
