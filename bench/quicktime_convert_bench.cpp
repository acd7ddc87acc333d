// The whole conversion of a 30 s 640 × 360 H.264 movie at 10 frames per second against its floor:
// libavcodec alone decoding every picture plus libjpeg-turbo alone compressing each sampled one
// (straight from the decoder's YUV planes, so the floor holds no colour conversion at all); and
// against the floor with the BGR picture any DIB pipeline passes from decoder to encoder.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "JpegFloor.h"

// After <cstddef> and <cstdio>: jpeglib.h uses size_t and FILE without declaring them.
#include <jpeglib.h>

#include "convert/Generate.h"
#include "quicktime_bench_movie.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using namespace quicktime_bench;

constexpr int kQuality = 50;
constexpr int kFrameRate = 10;

/// Compresses a 4:2:0 picture as libjpeg-turbo's raw-data input; answers the stream's size.
unsigned long compressYuv(const AVFrame& frame) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(frame.width);
  cinfo.image_height = static_cast<JDIMENSION>(frame.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kQuality, TRUE);
  cinfo.raw_data_in = TRUE;
  cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPROW y[16], cb[8], cr[8];
  JSAMPARRAY planes[3] = {y, cb, cr};
  while (cinfo.next_scanline < cinfo.image_height) {
    const int top = static_cast<int>(cinfo.next_scanline);
    // Rows past the bottom repeat the last one, as the codec pads anyway.
    for (int i = 0; i < 16; ++i)
      y[i] = frame.data[0] + std::min(top + i, frame.height - 1) * frame.linesize[0];
    for (int i = 0; i < 8; ++i) {
      const int row = std::min(top / 2 + i, (frame.height + 1) / 2 - 1);
      cb[i] = frame.data[1] + row * frame.linesize[1];
      cr[i] = frame.data[2] + row * frame.linesize[2];
    }
    jpeg_write_raw_data(&cinfo, planes, 16);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return outSize;
}

void BM_LibavcodecPlusLibjpegAlone(benchmark::State& state) {
  if (!movie().ok) return state.SkipWithError("no ffmpeg command-line tool to make the movie");
  for (auto _ : state) {
    unsigned long bytes = 0;
    const bool ok = decodeAll(movie().path, [&](const AVFrame& frame, int picture) {
      if (picture % (kPicturesPerSecond / kFrameRate) == 0) bytes += compressYuv(frame);
    });
    if (!ok) return state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_LibavcodecPlusLibjpegAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The floor of any pipeline that hands a 24-bit picture from decoder to encoder: the decoder's
/// planes converted to BGR by libswscale, compressed from BGR rows.
void BM_LibavcodecPlusLibjpegFromBgr(benchmark::State& state) {
  if (!movie().ok) return state.SkipWithError("no ffmpeg command-line tool to make the movie");
  std::vector<uint8_t> bgr(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    unsigned long bytes = 0;
    SwsContext* scaler = nullptr;
    const bool ok = decodeAll(movie().path, [&](const AVFrame& frame, int picture) {
      if (picture % (kPicturesPerSecond / kFrameRate) != 0) return;
      scaler =
          sws_getCachedContext(scaler, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                               kWidth, kHeight, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
      uint8_t* planes[4] = {bgr.data(), nullptr, nullptr, nullptr};
      int strides[4] = {kWidth * 3, 0, 0, 0};
      sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
      bytes += quillon::bench::compressAlone(bgr.data(), kWidth, kHeight, static_cast<size_t>(kWidth) * 3,
                                             quillon::bench::PixelOrder::Bgr, kQuality);
    });
    sws_freeContext(scaler);
    if (!ok) return state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_LibavcodecPlusLibjpegFromBgr)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuickTimeConversion(benchmark::State& state) {
  if (!movie().ok) return state.SkipWithError("no ffmpeg command-line tool to make the movie");
  quillon::SilentUserInterface ui;
  for (auto _ : state) {
    quillon::ConversionSettings settings;
    settings.inputPath = movie().path;
    settings.frameRate = kFrameRate;
    settings.quality = kQuality;
    settings.jobs = 1;  // one thread, as its floor
    if (!quillon::convertVideo(settings, ui)) return state.SkipWithError("conversion failed");
  }
}
BENCHMARK(BM_QuickTimeConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
