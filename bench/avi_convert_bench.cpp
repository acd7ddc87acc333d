// The whole conversion of the benchmark clip at 8 and at 25 frames per second against its floor:
// libavcodec alone decoding the frames shown (every frame for MPEG-4, whose frames depend on each
// other) plus libjpeg-turbo alone compressing each shown picture from RGB at the same quality.
// The RGB pictures of the floor are made outside its timing. The conversion reports the movie's
// size and the process's peak resident memory (run one benchmark per process for a clean peak).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "JpegFloor.h"
#include "avi_bench_clip.h"
#include "convert/Generate.h"

namespace {

using namespace avi_bench;

constexpr int kQuality = 50;

void BM_DecodePlusJpegAlone(benchmark::State& state) {
  const Clip& clip = kClips[state.range(0)];
  int outFps = static_cast<int>(state.range(1));
  if (!writeClip(clip)) return state.SkipWithError("cannot write the clip");
  bool intraOnly = clip.codec == AV_CODEC_ID_MJPEG;
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    ClipDecoder opened;
    if (!openClipDecoder(clip, opened)) return state.SkipWithError("cannot open the clip");
    ffmpeg::FormatContextPtr& input = opened.input;
    ffmpeg::CodecContextPtr& dec = opened.codec;
    auto packet = ffmpeg::makePacket();
    auto frame = ffmpeg::makeFrame();
    unsigned long bytes = 0;
    int next = 0;
    for (int index = 0; av_read_frame(input.get(), packet.get()) >= 0 && next < outFramesFor(outFps);
         ++index) {
      bool shown = sourceIndex(next, outFps) == index;
      if (!intraOnly || shown) {
        avcodec_send_packet(dec.get(), packet.get());
        while (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
          while (next < outFramesFor(outFps) && sourceIndex(next, outFps) == index) {
            state.PauseTiming();
            ffmpeg::SwsContextPtr sws(
                sws_getContext(kWidth, kHeight, static_cast<AVPixelFormat>(frame->format), kWidth, kHeight,
                               AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
            uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
            int strides[4] = {kWidth * 3, 0, 0, 0};
            sws_scale(sws.get(), frame->data, frame->linesize, 0, kHeight, planes, strides);
            state.ResumeTiming();
            bytes +=
                quillon::bench::compressAlone(rgb.data(), kWidth, kHeight, static_cast<size_t>(kWidth) * 3,
                                              quillon::bench::PixelOrder::Rgb, kQuality);
            ++next;
          }
        }
      }
      while (next < outFramesFor(outFps) && sourceIndex(next, outFps) < index) ++next;
      av_packet_unref(packet.get());
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetLabel(clip.name);
}

void BM_AviConversion(benchmark::State& state) {
  const Clip& clip = kClips[state.range(0)];
  int outFps = static_cast<int>(state.range(1));
  if (!writeClip(clip)) return state.SkipWithError("cannot write the clip");
  SilentUserInterface ui;
  std::string output = clipPath(clip) + ".swf";
  for (auto _ : state) {
    ConversionSettings settings;
    settings.inputPath = clipPath(clip);
    settings.requestedOutputPath = output;
    settings.frameRate = static_cast<unsigned>(outFps);
    settings.quality = kQuality;
    settings.useExternalAudio = 1;  // the clip has no sound; this keeps the sound track out
    settings.jobs = 1;              // one thread, to be held to the one-thread floor
    if (!convertVideo(settings, ui)) return state.SkipWithError("conversion failed");
  }
  FILE* f = std::fopen(output.c_str(), "rb");
  long size = 0;
  if (f) {
    std::fseek(f, 0, SEEK_END);
    size = std::ftell(f);
    std::fclose(f);
  }
  std::remove(output.c_str());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["swf_MB"] = static_cast<double>(size) / 1e6;
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetLabel(clip.name);
}

BENCHMARK(BM_AviConversion)->Apply(outputRates);
BENCHMARK(BM_DecodePlusJpegAlone)->Apply(outputRates);

}  // namespace

BENCHMARK_MAIN();
