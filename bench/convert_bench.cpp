// The whole still-picture conversion of a 1920 × 1080 24-bit BMP against libjpeg-turbo alone
// compressing the same pixels: the JPEG codec is the floor, everything else should cost little.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/Generate.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kQuality = 50;

/// A picture with enough detail to keep the entropy coder honest: gradients plus texture.
std::vector<uint8_t> makeRgb() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / kWidth + (noise >> 28));
      p[1] = static_cast<uint8_t>(y * 255 / kHeight + ((x / 64 + y / 64) % 2) * 40);
      p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
    }
  return rgb;
}

struct Fixture {
  std::filesystem::path dir;
  std::string bmpPath;
  std::vector<uint8_t> rgb = makeRgb();
  Fixture() {
    dir = std::filesystem::temp_directory_path() / ("quillon-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    bmpPath = (dir / "picture.bmp").string();
    const uint32_t stride = kWidth * 3;  // 1920 × 3 is already a multiple of 4
    const uint32_t imageSize = stride * kHeight;
    std::vector<uint8_t> file(54 + imageSize);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kWidth);
    put32(22, kHeight);
    file[26] = 1;
    file[28] = 24;
    put32(34, imageSize);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = &rgb[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3];
        uint8_t* q = &file[54 + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x)];
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
      }
    std::FILE* f = std::fopen(bmpPath.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LibjpegAlone(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPROW> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) rows[y] = &f.rgb[static_cast<size_t>(y) * kWidth * 3];
    jpeg_write_scanlines(&cinfo, rows.data(), kHeight);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    benchmark::DoNotOptimize(outSize);
    std::free(out);
  }
}
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond);

void BM_StillConversion(benchmark::State& state) {
  Fixture& f = fixture();
  quillon::SilentUserInterface ui;
  for (auto _ : state) {
    quillon::ConversionSettings settings;
    settings.inputPath = f.bmpPath;
    settings.quality = kQuality;
    if (!quillon::convertStillImage(settings, ui)) state.SkipWithError("conversion failed");
  }
}
BENCHMARK(BM_StillConversion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
