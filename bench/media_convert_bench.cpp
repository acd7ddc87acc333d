// The whole conversion of a 640 × 480, 25 fps, 30 s H.264 MP4 at 25 frames per second on one
// thread against its floor: libavcodec alone decoding every picture on one thread, plus libjpeg-turbo alone
// compressing each one from RGB at the same quality. The RGB pictures of the floor are made
// outside its timing. The clip is made once per run by FFmpeg's command-line tool.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchFiles.h"
#include "JpegFloor.h"
#include "convert/Generate.h"
#include "convert/UserInterface.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kWidth = 640, kHeight = 480, kQuality = 50;

const std::string& clipPath() {
  static const std::string path = quillon::bench::ffmpegClip(
      "/tmp/quillon-media-bench-640x480-30s.mp4",
      "-f lavfi -i testsrc2=s=640x480:r=25:d=30 -c:v libx264 -preset veryfast -pix_fmt yuv420p");
  return path;
}

void BM_DecodePlusJpegAlone(benchmark::State& state) {
  if (clipPath().empty()) return state.SkipWithError("cannot make the clip");
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, clipPath().c_str(), nullptr, nullptr) < 0)
      return state.SkipWithError("cannot open the clip");
    avformat_find_stream_info(raw, nullptr);
    const int stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* decoder = avcodec_find_decoder(raw->streams[stream]->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, raw->streams[stream]->codecpar);
    codec->thread_count = 1;
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    unsigned long bytes = 0;
    auto drain = [&] {
      while (avcodec_receive_frame(codec, frame) == 0) {
        state.PauseTiming();
        sws =
            sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 kWidth, kHeight, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
        int strides[4] = {kWidth * 3, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        state.ResumeTiming();
        bytes += quillon::bench::compressAlone(rgb.data(), kWidth, kHeight, static_cast<size_t>(kWidth) * 3,
                                               quillon::bench::PixelOrder::Rgb, kQuality);
      }
    };
    while (av_read_frame(raw, packet) >= 0) {
      if (packet->stream_index == stream) {
        avcodec_send_packet(codec, packet);
        drain();
      }
      av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    drain();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&raw);
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_MediaConversion(benchmark::State& state) {
  if (clipPath().empty()) return state.SkipWithError("cannot make the clip");
  quillon::SilentUserInterface ui;
  const std::string output = clipPath() + ".swf";
  for (auto _ : state) {
    quillon::ConversionSettings settings;
    settings.inputPath = clipPath();
    settings.requestedOutputPath = output;
    settings.frameRate = 25;
    settings.quality = kQuality;
    settings.useExternalAudio = 1;  // the clip has no sound; this keeps the sound track out
    settings.jobs = 1;              // one thread, as the floor
    settings.jobs = 1;              // one thread, as its floor
    if (!quillon::convertVideo(settings, ui)) return state.SkipWithError("conversion failed");
  }
  std::remove(output.c_str());
}

BENCHMARK(BM_MediaConversion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodePlusJpegAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
