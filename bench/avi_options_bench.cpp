// The whole conversion of the AVI benchmark clip (640 × 480) with the default JPEG tables and with
// tables fitted to each picture, on one thread and on every core: what the extra pass costs against
// what it saves. The movie's size is reported as a counter beside the time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "avi_bench_clip.h"
#include "convert/FittedHuffman.h"
#include "convert/FrameEncoder.h"
#include "convert/Generate.h"

namespace {

using namespace avi_bench;

void BM_AviConversionTables(benchmark::State& state) {
  const Clip& clip = kClips[state.range(0)];
  const int outFps = static_cast<int>(state.range(1));
  const bool fitted = state.range(2) != 0;
  const unsigned jobs = static_cast<unsigned>(state.range(3));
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
    settings.jobs = jobs;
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
  state.SetLabel(std::string(clip.name) + (fitted ? " fitted tables" : " default tables") +
                 (jobs == 1 ? ", one thread" : ", every core"));
}

void tablesAndRates(benchmark::internal::Benchmark* b) {
  for (int clip = 0; clip < 2; ++clip)
    for (int fps : {8, 25})
      for (int jobs : {1, 0})
        for (int fitted : {0, 1}) b->Args({clip, fps, fitted, jobs});
  b->Unit(benchmark::kMillisecond);
}

/// The encoder alone on one picture of the clip's pattern, to see the extra pass apart from the
/// decoding around it: at the default quality and at a high one, where blocks hold many more
/// symbols.
void BM_FrameEncodeTables(benchmark::State& state) {
  // 0: default tables; 1: fitted by our one-pass coder; 2: fitted by the library's own second
  // pass, as a build against a libjpeg-turbo the coder was not written for does.
  const int64_t tables = state.range(0);
  const bool fitted = tables != 0;
  setFittedCoderForTesting(tables != 2);
  const int quality = static_cast<int>(state.range(1));
  auto frame = ffmpeg::makeFrame();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = kWidth;
  frame->height = kHeight;
  av_frame_get_buffer(frame.get(), 0);
  paint(frame.get(), 7);
  VideoFrame picture;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.bitsPerPixel = 24;
  picture.stride = kWidth * 3;
  picture.byteSize = picture.stride * kHeight;
  picture.pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(picture.byteSize));
  ffmpeg::SwsContextPtr sws(sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight,
                                           AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  // Bottom-up rows, as a source delivers them.
  uint8_t* planes[4] = {picture.pixels.get() + static_cast<size_t>(picture.stride) * (kHeight - 1), nullptr,
                        nullptr, nullptr};
  int strides[4] = {-picture.stride, 0, 0, 0};
  sws_scale(sws.get(), frame->data, frame->linesize, 0, kHeight, planes, strides);
  std::vector<uint8_t> jpeg;
  FittedScratch scratch;
  for (auto _ : state) {
    if (Status encoded =
            encodeJpegFrame(picture, JpegOptions(quality, fitted, ChromaSampling::k420), jpeg, &scratch);
        !encoded)
      return state.SkipWithError(encoded.reason().c_str());
    benchmark::DoNotOptimize(jpeg.data());
  }
  setFittedCoderForTesting(true);
  state.counters["jpeg_KB"] = static_cast<double>(jpeg.size()) / 1e3;
  const char* kinds[] = {"default tables", "fitted tables", "tables fitted by the library's pass"};
  state.SetLabel(std::string(kinds[tables]) + ", quality " + std::to_string(quality));
}

BENCHMARK(BM_AviConversionTables)->Apply(tablesAndRates);
BENCHMARK(BM_FrameEncodeTables)
    ->ArgsProduct({{0, 1, 2}, {50, 95}})
    ->ArgNames({"fitted", "quality"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
