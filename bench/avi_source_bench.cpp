// What the AVI source costs beside the decoder it drives: the frames a movie at 8 or 25 frames
// per second shows of a 640 x 480, 25 fps, 30 s clip, fetched through AviSource (decode, RGB
// conversion, 24-bit frame record) against decoding the same frames with libavcodec alone.
// The clip is written at start-up, once per codec, into the temporary directory.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/FfmpegHandles.h"
#include "sources/AviSource.h"

namespace {

using namespace quillon;

constexpr int kWidth = 640, kHeight = 480, kFps = 25, kSeconds = 30;

struct Clip {
  AVCodecID codec;
  const char* name;
};

std::string clipPath(const Clip& clip) {
  return (std::filesystem::temp_directory_path() / (std::string("quillon_bench_") + clip.name + ".avi")).string();
}

// A picture that moves and has texture, so that the codec does real work on every frame.
void paint(AVFrame* f, int t) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      f->data[0][y * f->linesize[0] + x] =
          static_cast<uint8_t>((x + 2 * t) ^ (y - t) ^ ((x * y + t * 37) >> 6));
  for (int y = 0; y < kHeight / 2; ++y)
    for (int x = 0; x < kWidth / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(128 + 60 * std::sin((x + t) * 0.05));
      f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(128 + 60 * std::cos((y - t) * 0.04));
    }
}

bool writeClip(const Clip& clip) {
  std::string path = clipPath(clip);
  if (std::filesystem::exists(path)) return true;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(out, [](AVFormatContext* c) {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  });
  const AVCodec* encoder = avcodec_find_encoder(clip.codec);
  ffmpeg::CodecContextPtr enc(avcodec_alloc_context3(encoder));
  enc->width = kWidth;
  enc->height = kHeight;
  enc->time_base = {1, kFps};
  enc->pix_fmt = clip.codec == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  enc->gop_size = 12;
  enc->bit_rate = 3'000'000;
  if (clip.codec == AV_CODEC_ID_MJPEG) enc->qmin = enc->qmax = 4;
  if (output->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(enc.get(), encoder, nullptr) < 0) return false;
  AVStream* st = avformat_new_stream(output.get(), nullptr);
  avcodec_parameters_from_context(st->codecpar, enc.get());
  st->time_base = enc->time_base;
  if (avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(output.get(), nullptr) < 0) return false;
  auto frame = ffmpeg::makeFrame();
  frame->format = enc->pix_fmt;
  frame->width = kWidth;
  frame->height = kHeight;
  av_frame_get_buffer(frame.get(), 0);
  auto packet = ffmpeg::makePacket();
  auto drain = [&]() {
    while (avcodec_receive_packet(enc.get(), packet.get()) == 0) {
      av_packet_rescale_ts(packet.get(), enc->time_base, st->time_base);
      packet->stream_index = 0;
      av_interleaved_write_frame(output.get(), packet.get());
    }
  };
  for (int t = 0; t < kFps * kSeconds; ++t) {
    av_frame_make_writable(frame.get());
    paint(frame.get(), t);
    frame->pts = t;
    avcodec_send_frame(enc.get(), frame.get());
    drain();
  }
  avcodec_send_frame(enc.get(), nullptr);
  drain();
  return av_write_trailer(output.get()) == 0;
}

const Clip kClips[] = {{AV_CODEC_ID_MJPEG, "mjpeg"}, {AV_CODEC_ID_MPEG4, "mpeg4"}};

int outFramesFor(int outFps) { return kFps * kSeconds * outFps / kFps; }
int sourceIndex(int i, int outFps) {
  float step = static_cast<float>(kFps) / static_cast<float>(outFps);
  return static_cast<int>(static_cast<double>(i) * step);
}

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
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, clipPath(clip).c_str(), nullptr, nullptr) < 0)
      return state.SkipWithError("cannot open the clip");
    ffmpeg::FormatContextPtr input(raw);
    AVStream* st = input->streams[0];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    ffmpeg::CodecContextPtr dec(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(dec.get(), st->codecpar);
    dec->thread_count = 1;
    avcodec_open2(dec.get(), decoder, nullptr);
    auto packet = ffmpeg::makePacket();
    auto frame = ffmpeg::makeFrame();
    int next = 0, wanted = sourceIndex(0, outFps);
    for (int index = 0; av_read_frame(input.get(), packet.get()) >= 0 && next < outFramesFor(outFps); ++index) {
      if (!intraOnly || index == wanted) {
        avcodec_send_packet(dec.get(), packet.get());
        while (avcodec_receive_frame(dec.get(), frame.get()) == 0) benchmark::DoNotOptimize(frame->data[0]);
      }
      while (next < outFramesFor(outFps) && sourceIndex(next, outFps) <= index) wanted = sourceIndex(++next, outFps);
      av_packet_unref(packet.get());
    }
  }
  state.SetLabel(clip.name);
}

void outputRates(benchmark::internal::Benchmark* b) {
  for (int clip = 0; clip < 2; ++clip)
    for (int fps : {8, 25}) b->Args({clip, fps});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_AviSource)->Apply(outputRates);
BENCHMARK(BM_LibavcodecAlone)->Apply(outputRates);

}  // namespace

BENCHMARK_MAIN();
