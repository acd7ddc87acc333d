// Decoding speed of our MPEG-1 decoder beside libavcodec's (one thread), and the cost of
// opening: the header scan of a 100 MB stream and a second open that the cache serves. The
// streams are encoded at start-up with libavcodec's mpeg1video encoder into a temp directory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "sources/MpegSource.h"
#include "sources/mpeg/ColourConversion.h"
#include "sources/mpeg/MpegDecoder.h"
#include "sources/mpeg/PictureIndex.h"
#include "sources/mpeg/RandomAccess.h"

namespace {

namespace fs = std::filesystem;

struct Stream {
  std::string path;
  std::vector<std::vector<uint8_t>> packets;
  int width = 0, height = 0, frames = 0;
};

fs::path workDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("quillon-mpeg-bench-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A scene with motion in several directions and detail at several scales, so that the stream
// has real motion vectors, half-pel positions and coded residuals.
void paint(AVFrame* f, int n) {
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) {
      double d = std::hypot(x - f->width / 2.0 - 40 * std::sin(n * 0.05), y - f->height / 2.0);
      int v =
          static_cast<int>(128 + 60 * std::sin(d * 0.08 - n * 0.3) + ((x + 3 * n) / 16 + y / 16) % 2 * 40);
      f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(std::clamp(v, 16, 235));
    }
  for (int y = 0; y < f->height / 2; ++y)
    for (int x = 0; x < f->width / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(128 + 50 * std::sin((x + n) * 0.05));
      f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(128 + 50 * std::cos((y - n) * 0.04));
    }
}

Stream encode(int width, int height, int frames, int gop = 12) {
  Stream s;
  s.width = width;
  s.height = height;
  s.path = (workDir() / ("clip" + std::to_string(width) + "x" + std::to_string(frames) + "g" +
                         std::to_string(gop) + ".m1v"))
               .string();
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = width;
  c->height = height;
  c->time_base = {1, 25};
  c->framerate = {25, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = gop;
  c->max_b_frames = 2;
  c->bit_rate = static_cast<int64_t>(width) * height * 25 / 20;  // about 1.5 Mbit/s at 352×240
  if (avcodec_open2(c, codec, nullptr) < 0) std::abort();
  AVFrame* f = av_frame_alloc();
  f->format = c->pix_fmt;
  f->width = width;
  f->height = height;
  av_frame_get_buffer(f, 0);
  AVPacket* p = av_packet_alloc();
  std::ofstream out(s.path, std::ios::binary);
  auto drain = [&] {
    while (avcodec_receive_packet(c, p) == 0) {
      s.packets.emplace_back(p->data, p->data + p->size);
      out.write(reinterpret_cast<const char*>(p->data), p->size);
      av_packet_unref(p);
    }
  };
  for (int n = 0; n < frames; ++n) {
    av_frame_make_writable(f);
    paint(f, n);
    f->pts = n;
    avcodec_send_frame(c, f);
    drain();
  }
  avcodec_send_frame(c, nullptr);
  drain();
  s.frames = frames;
  av_packet_free(&p);
  av_frame_free(&f);
  avcodec_free_context(&c);
  return s;
}

const Stream& stream(int width) {
  static const Stream small = encode(352, 240, 120);
  static const Stream large = encode(720, 480, 60);
  return width == 352 ? small : large;
}

// Ten seconds of 720×480 with an I picture every 12 or every 250 pictures.
const Stream& longStream(int gop) {
  static const Stream groups12 = encode(720, 480, 250, 12);
  static const Stream groups250 = encode(720, 480, 250, 250);
  return gop == 12 ? groups12 : groups250;
}

int widthOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// Every picture of the stream in display order, each taken by `take(source, index)`.
template <typename Take>
void everyPicture(benchmark::State& state, Take take) {
  const Stream& s = stream(widthOf(state));
  for (auto _ : state) {
    quillon::MpegSource source;
    if (source.open(s.path.c_str()) != 0) state.SkipWithError("open failed");
    for (int i = 0; i < source.getFrameCount(); ++i)
      if (!take(source, i)) state.SkipWithError("a picture failed");
  }
  state.SetItemsProcessed(state.iterations() * s.frames);
}

// Through getFrame: decoding plus the conversion to 24-bit BGR.
void BM_MpegSourceGetFrame(benchmark::State& state) {
  everyPicture(state, [](quillon::MpegSource& source, int i) {
    quillon::VideoFrame f;
    const bool ok = source.getFrame(f, i) == 0;
    benchmark::DoNotOptimize(f.pixels.get());
    return ok;
  });
}

// Through fetchFrame: what the decoding thread of a conversion pays, the colour conversion being
// left to the compressing threads.
void BM_MpegSourceFetchFrame(benchmark::State& state) {
  everyPicture(state, [](quillon::MpegSource& source, int i) {
    quillon::VideoFrame f;
    std::unique_ptr<quillon::PendingFrame> pending;
    const bool ok = source.fetchFrame(f, pending, i) == 0;
    benchmark::DoNotOptimize(pending.get());
    return ok;
  });
}

// Every step-th picture of a long stream through the repeat check and fetchFrame, as a
// conversion takes them (colour conversions left pending, as there), decoded ahead on `threads`
// when more than one: at 3 a conversion at 8 frames a second of a 25-frame clip.
void BM_MpegSourceAhead(benchmark::State& state) {
  const Stream& s = longStream(static_cast<int>(state.range(0)));
  const int step = static_cast<int>(state.range(1));
  const auto threads = static_cast<unsigned>(state.range(2));
  std::vector<int> frames;
  for (int i = 0; i < s.frames; i += step) frames.push_back(i);
  for (auto _ : state) {
    quillon::MpegSource source;
    source.setDecodeThreads(threads);
    if (source.open(s.path.c_str()) != 0) state.SkipWithError("open failed");
    source.expectFrames(frames);
    for (size_t k = 0; k < frames.size(); ++k) {
      if (k > 0) benchmark::DoNotOptimize(source.showsSamePicture(frames[k - 1], frames[k]));
      quillon::VideoFrame f;
      std::unique_ptr<quillon::PendingFrame> pending;
      if (source.fetchFrame(f, pending, frames[k]) != 0) state.SkipWithError("a picture failed");
      benchmark::DoNotOptimize(pending.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
}

/// Opens the stream in `d`, indexes its pictures and sets up the frame stores, as a source does
/// before its first picture; a failure skips the benchmark.
std::shared_ptr<const quillon::mpeg::PictureIndex> openIndexed(quillon::mpeg::MpegDecoder& d, const Stream& s,
                                                               benchmark::State& state) {
  if (d.openStream(s.path.c_str()) != 0) state.SkipWithError("open failed");
  auto index = quillon::mpeg::buildPictureIndex(d, s.path);
  if (d.initializeSequence() != 0) state.SkipWithError("no stores");
  return index;
}

// Our decoder alone, YCbCr 4:2:0 out, as libavcodec delivers it below.
void BM_OurDecoderYuv(benchmark::State& state) {
  const Stream& s = stream(widthOf(state));
  for (auto _ : state) {
    quillon::mpeg::MpegDecoder d;
    auto index = openIndexed(d, s, state);
    int decoded = 0;
    for (int i = 0; i < static_cast<int>(index->entries.size()); ++i)
      benchmark::DoNotOptimize(quillon::mpeg::decodeDisplayPicture(d, *index, i, decoded));
  }
  state.SetItemsProcessed(state.iterations() * s.frames);
}

// The conversion of one decoded picture into the 24-bit frame record, alone.
void BM_ConvertPicture(benchmark::State& state) {
  const Stream& s = stream(widthOf(state));
  quillon::mpeg::MpegDecoder d;
  auto index = openIndexed(d, s, state);
  int decoded = 0;
  const quillon::mpeg::FrameStore* picture = quillon::mpeg::decodeDisplayPicture(d, *index, 0, decoded);
  for (auto _ : state) {
    quillon::VideoFrame f;
    if (quillon::mpeg::convertPicture(*picture, d.codedWidth(), d.codedHeight(), s.width, s.height, 5, f) !=
        0)
      state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(f.pixels.get());
  }
  state.SetItemsProcessed(state.iterations());
}

// libavcodec on one thread, from the encoder's packets in memory, optionally converted to BGR24
// with swscale as our getFrame does.
void libavcodecDecode(benchmark::State& state, bool toBgr) {
  const Stream& s = stream(widthOf(state));
  std::vector<uint8_t> bgr(static_cast<size_t>(s.width) * s.height * 3);
  for (auto _ : state) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->thread_count = 1;
    if (avcodec_open2(c, codec, nullptr) < 0) state.SkipWithError("decoder");
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    SwsContext* sws = nullptr;
    int frames = 0;
    auto drain = [&] {
      while (avcodec_receive_frame(c, f) == 0) {
        ++frames;
        if (toBgr) {
          sws =
              sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                   f->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
          uint8_t* dst[1] = {bgr.data()};
          int stride[1] = {f->width * 3};
          sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
        }
        benchmark::DoNotOptimize(f->data[0]);
      }
    };
    for (const auto& packet : s.packets) {
      av_new_packet(p, static_cast<int>(packet.size()));
      std::copy(packet.begin(), packet.end(), p->data);
      avcodec_send_packet(c, p);
      av_packet_unref(p);
      drain();
    }
    avcodec_send_packet(c, nullptr);
    drain();
    if (frames != s.frames) state.SkipWithError("frame count");
    sws_freeContext(sws);
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
  }
  state.SetItemsProcessed(state.iterations() * s.frames);
}

void BM_LibavcodecYuv(benchmark::State& state) { libavcodecDecode(state, false); }
void BM_LibavcodecBgr(benchmark::State& state) { libavcodecDecode(state, true); }

// A 100 MB stream made of the 720×480 clip repeated.
const std::string& bigStream() {
  static const std::string path = [] {
    const Stream& s = stream(720);
    std::ifstream in(s.path, std::ios::binary);
    std::vector<char> clip((std::istreambuf_iterator<char>(in)), {});
    std::string p = (workDir() / "big.m1v").string();
    std::ofstream out(p, std::ios::binary);
    for (size_t written = 0; written < (size_t{100} << 20); written += clip.size())
      out.write(clip.data(), clip.size());
    return p;
  }();
  return path;
}

// The first open of a path: the header scan of the whole file. A fresh link name per iteration
// keeps the cache out of it.
void BM_OpenScan100MB(benchmark::State& state) {
  const std::string& path = bigStream();
  static int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path link = workDir() / ("scan" + std::to_string(n++) + ".mpg");
    fs::create_symlink(path, link);
    state.ResumeTiming();
    quillon::MpegSource source;
    if (source.open(link.c_str()) != 0) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(source.getFrameCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

// A second open of the same path: the cache serves the index.
void BM_OpenCached100MB(benchmark::State& state) {
  const std::string& path = bigStream();
  {
    quillon::MpegSource first;
    if (first.open(path.c_str()) != 0) state.SkipWithError("open failed");
  }
  for (auto _ : state) {
    quillon::MpegSource source;
    if (source.open(path.c_str()) != 0) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(source.getFrameCount());
  }
}

BENCHMARK(BM_MpegSourceGetFrame)->Arg(352)->Arg(720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MpegSourceFetchFrame)->Arg(352)->Arg(720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MpegSourceAhead)
    ->ArgNames({"gop", "step", "threads"})
    ->ArgsProduct({{12, 250}, {1, 3}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_ConvertPicture)->Arg(352)->Arg(720)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OurDecoderYuv)->Arg(352)->Arg(720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavcodecYuv)->Arg(352)->Arg(720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavcodecBgr)->Arg(352)->Arg(720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenScan100MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCached100MB)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(workDir());
  return 0;
}
