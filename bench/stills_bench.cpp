// A 12-megapixel HEIC and WebP photograph to a movie, against the floor: the library's own
// decode of the same file plus libjpeg-turbo compressing its pixels alone. The files are made
// at start-up in the temp directory (the HEIC by libheif's x265 encoder, which takes a while).
// The CPU column counts every thread of the process: libheif decodes on several, and on a
// shared machine that is the figure that holds still.
#include <benchmark/benchmark.h>
#include <libheif/heif.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "ImageFileLoad.h"
#include "JpegFloor.h"
#include "convert/Generate.h"
#include "convert/UserInterface.h"
#include "image/ImageFile.h"

namespace {

// Makes one synthetic photograph, stores it as WebP and HEIC, and times three amounts of work on
// each file: the bare decode plus JPEG compression, the load through ImageFile, and the whole
// conversion to a movie. The benchmarks share the single Files object behind files(), which
// encodes both pictures on the first call and deletes them at exit. Each benchmark makes that call
// before its timing loop, so the encoding is not measured. The floor and the movie use the same
// JPEG quality, which keeps their times comparable.
constexpr int kWidth = 4000, kHeight = 3000, kQuality = 50;

// Fills tightly packed RGB rows of 4000 * 3 = 12000 bytes, the layout both writers rely on. Red
// rises from left to right, green from top to bottom, and blue runs in diagonal bands that start
// again whenever x + 2y passes a multiple of 4096.
std::vector<uint8_t> makePhoto() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  // The fixed seed gives the same pixels on every run, so results from different runs compare the
  // same work.
  std::mt19937 rng(7);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      // The noise is -4 to 4, shared by the three channels of a pixel. The cast comes before the
      // subtraction because the generator's result is unsigned and would wrap below zero.
      const int n = static_cast<int>(rng() % 9) - 4;
      // Noise can leave the byte range at the edges: x = 3999 gives 254, and with n = 4 that is
      // 258, which the clamp brings back to 255.
      p[0] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + n, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + n, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(((x + 2 * y) / 16) % 256 + n, 0, 255));
    }
  return rgb;
}

bool writeWebP(const std::string& path, const std::vector<uint8_t>& rgb) {
  uint8_t* out = nullptr;
  const size_t size = WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 90, &out);
  // A size of zero is libwebp's sign of failure; no file is written then.
  if (size == 0) return false;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is read back.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
  WebPFree(out);
  return true;
}

// The && chain stops at the first libheif call that fails, leaving the later pointers null. The
// releases at the end test for that, so success and failure share one way out.
bool writeHeic(const std::string& path, const std::vector<uint8_t>& rgb) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  bool ok =
      heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
      heif_image_create(kWidth, kHeight, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code ==
          heif_error_Ok &&
      heif_image_add_plane(image, heif_channel_interleaved, kWidth, kHeight, 8).code == heif_error_Ok;
  if (ok) {
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row because libheif chooses the plane's stride, which may be larger than the
    // 12000 bytes of a source row.
    for (int y = 0; y < kHeight; ++y)
      std::copy_n(&rgb[static_cast<size_t>(y) * kWidth * 3], kWidth * 3,
                  plane + static_cast<size_t>(y) * stride);
    heif_encoder_set_lossy_quality(encoder, 90);
    ok = heif_context_encode_image(ctx, image, encoder, nullptr, nullptr).code == heif_error_Ok &&
         heif_context_write_to_file(ctx, path.c_str()).code == heif_error_Ok;
  }
  if (image) heif_image_release(image);
  if (encoder) heif_encoder_release(encoder);
  heif_context_free(ctx);
  return ok;
}

// Owns the pictures on disk. The paths are initialised before the constructor body uses them, and
// ok becomes true only when both writers succeed.
struct Files {
  std::string webp = quillon::bench::tempPath("stills", ".webp");
  std::string heic = quillon::bench::tempPath("stills", ".heic");
  bool ok = false;
  Files() {
    const std::vector<uint8_t> rgb = makePhoto();
    ok = writeWebP(webp, rgb) && writeHeic(heic, rgb);
  }
  ~Files() {
    // Cutting four characters drops "webp" or "heic" but keeps the dot, so the movie's name beside
    // each picture is removed too. Removing a file that does not exist is not an error.
    for (const std::string& p :
         {webp, heic, webp.substr(0, webp.size() - 4) + "swf", heic.substr(0, heic.size() - 4) + "swf"})
      std::filesystem::remove(p);
  }
};

// The static local is built once, at the first call, and destroyed at normal exit, which is when
// the files are deleted.
const Files& files() {
  static const Files f;
  return f;
}

void toMovie(benchmark::State& state, const std::string& path) {
  if (!files().ok) state.SkipWithError("could not write the pictures");
  quillon::SilentUserInterface ui;
  for (auto _ : state) {
    quillon::ConversionSettings settings;
    settings.inputPath = path;
    settings.quality = kQuality;
    if (!quillon::convertStillImage(settings, ui)) state.SkipWithError("conversion failed");
  }
}

void BM_WebPMovie(benchmark::State& state) { toMovie(state, files().webp); }
void BM_HeicMovie(benchmark::State& state) { toMovie(state, files().heic); }

/// The reader's share: the file to a DIB through ImageFile.
void BM_WebPLoad(benchmark::State& state) {
  quillon::bench::loadThroughImageFile(state, files().webp, files().ok);
}
void BM_HeicLoad(benchmark::State& state) {
  quillon::bench::loadThroughImageFile(state, files().heic, files().ok);
}

void BM_WebPFloor(benchmark::State& state) {
  if (!files().ok) state.SkipWithError("could not write the pictures");
  for (auto _ : state) {
    // The file is read inside the loop because the conversion it is compared with starts from a
    // path as well.
    std::ifstream in(files().webp, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int w = 0, h = 0;
    uint8_t* rgb = WebPDecodeRGB(bytes.data(), bytes.size(), &w, &h);
    if (!rgb) state.SkipWithError("decode failed");
    // WebPDecodeRGB returns rows without padding, so the stride is exactly three bytes per pixel.
    benchmark::DoNotOptimize(quillon::bench::compressAlone(rgb, w, h, static_cast<size_t>(w) * 3,
                                                           quillon::bench::PixelOrder::Rgb, kQuality));
    WebPFree(rgb);
  }
}

// The same floor for HEIC: context, handle and image are made anew in each iteration, so that
// parsing and decoding are both counted, and are released on the failure path too.
void BM_HeicFloor(benchmark::State& state) {
  if (!files().ok) state.SkipWithError("could not write the pictures");
  for (auto _ : state) {
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    if (heif_context_read_from_file(ctx, files().heic.c_str(), nullptr).code != heif_error_Ok ||
        heif_context_get_primary_image_handle(ctx, &handle).code != heif_error_Ok ||
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code !=
            heif_error_Ok) {
      state.SkipWithError("decode failed");
    } else {
      int stride = 0;
      const uint8_t* rgb = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
      // The size comes from the constants, since writeHeic made the picture, but the stride must
      // be the one libheif reports. The pixels belong to image, so compression has to finish
      // before it is released.
      benchmark::DoNotOptimize(quillon::bench::compressAlone(
          rgb, kWidth, kHeight, static_cast<size_t>(stride), quillon::bench::PixelOrder::Rgb, kQuality));
    }
    if (image) heif_image_release(image);
    if (handle) heif_image_handle_release(handle);
    heif_context_free(ctx);
  }
}

// Without UseRealTime, the process's CPU time also decides how many iterations are run.
BENCHMARK(BM_WebPFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_WebPLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_WebPMovie)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_HeicFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_HeicLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_HeicMovie)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
