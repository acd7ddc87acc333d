// The whole still-picture conversion of a 1920 × 1080 24-bit BMP against libjpeg-turbo alone
// compressing the same pixels: the JPEG codec is the floor, everything else should cost little.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "JpegFloor.h"
#include "base/LargeBlock.h"
#include "convert/FrameEncoder.h"
#include "convert/Generate.h"
#include "image/ImageFile.h"
#include "support/TestFiles.h"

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
    quillon::test::writeFileBytes(bmpPath, quillon::test::makeBmp24(kWidth, kHeight, [&](int x, int y) {
                                    const uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
                                    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
                                  }));
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LibjpegAlone(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(quillon::bench::compressAlone(f.rgb.data(), kWidth, kHeight, kWidth * 3,
                                                           quillon::bench::PixelOrder::Rgb, kQuality));
}
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond);

/// Reading the input into fresh memory is part of every conversion and of no compressor: this is
/// the floor's second half.
void BM_ReadInputAlone(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::FILE* file = std::fopen(f.bmpPath.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    quillon::LargeBlock block = quillon::allocateLargeBlock(static_cast<size_t>(size));
    benchmark::DoNotOptimize(std::fread(block.get(), 1, static_cast<size_t>(size), file));
    std::fclose(file);
  }
}
BENCHMARK(BM_ReadInputAlone)->Unit(benchmark::kMillisecond);

/// The compression of the picture as read, without the files: through libjpeg's own colour
/// conversion (1) and with the planes made on a second thread (2). Both give the same bytes.
void BM_EncodeRead(benchmark::State& state) {
  Fixture& f = fixture();
  quillon::ImageFile image(f.bmpPath);
  if (!image.load(false)) state.SkipWithError("load failed");
  const auto how = static_cast<quillon::JpegFeed>(state.range(0));
  std::vector<uint8_t> jpeg;
  for (auto _ : state) {
    if (quillon::Status encoded = quillon::encodeJpegMemoryUsing(how, image.getDib(), kQuality, jpeg);
        !encoded)
      state.SkipWithError(encoded.reason().c_str());
    benchmark::DoNotOptimize(jpeg.data());
  }
}
BENCHMARK(BM_EncodeRead)
    ->Arg(static_cast<int>(quillon::JpegFeed::kScanlines))
    ->Arg(static_cast<int>(quillon::JpegFeed::kPlanes))
    ->Unit(benchmark::kMillisecond);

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
