// The whole conversion of the AVI benchmark clip (640 × 480) with the default JPEG tables and with
// tables fitted to each picture: what the extra pass costs against what it saves. The movie's size
// is reported as a counter beside the time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "avi_bench_clip.h"
#include "convert/Generate.h"

namespace {

using namespace avi_bench;

void BM_AviConversionTables(benchmark::State& state) {
  const Clip& clip = kClips[state.range(0)];
  const int outFps = static_cast<int>(state.range(1));
  const bool fitted = state.range(2) != 0;
  if (!writeClip(clip)) return state.SkipWithError("cannot write the clip");
  SilentUserInterface ui;
  const std::string output = clipPath(clip) + (fitted ? ".fitted.swf" : ".default.swf");
  for (auto _ : state) {
    ConversionSettings settings;
    settings.inputPath = clipPath(clip);
    settings.requestedOutputPath = output;
    settings.frameRate = static_cast<unsigned>(outFps);
    settings.quality = 50;
    settings.useExternalAudio = 1;  // the clip has no sound; this keeps the sound track out
    settings.optimizeJpeg = fitted;
    if (!convertVideo(settings, ui)) return state.SkipWithError("conversion failed");
  }
  long size = 0;
  if (FILE* f = std::fopen(output.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    size = std::ftell(f);
    std::fclose(f);
  }
  std::remove(output.c_str());
  state.counters["swf_MB"] = static_cast<double>(size) / 1e6;
  state.SetLabel(std::string(clip.name) + (fitted ? " fitted tables" : " default tables"));
}

void tablesAndRates(benchmark::internal::Benchmark* b) {
  for (int clip = 0; clip < 2; ++clip)
    for (int fps : {8, 25})
      for (int fitted : {0, 1}) b->Args({clip, fps, fitted});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_AviConversionTables)->Apply(tablesAndRates);

}  // namespace

BENCHMARK_MAIN();
