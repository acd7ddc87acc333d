// Movie::write against a plain fwrite of the same picture bytes: the JPEG streams are spliced
// into the file by reference, so writing a movie should cost about what writing its pictures does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "movie/BitmapCharacter.h"
#include "movie/Movie.h"

namespace {

constexpr int kFrames = 100;
constexpr size_t kJpegBytes = size_t{1} << 20;

const std::vector<std::vector<uint8_t>>& pictures() {
  static const auto all = [] {
    std::vector<std::vector<uint8_t>> p(kFrames, std::vector<uint8_t>(kJpegBytes));
    for (int i = 0; i < kFrames; ++i)
      for (size_t j = 0; j < kJpegBytes; ++j) p[static_cast<size_t>(i)][j] = static_cast<uint8_t>(i * 31 + j);
    return p;
  }();
  return all;
}

// Memory-backed when available, so that the disk's write-back does not drown the comparison.
std::string outputPath() {
  return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/quillon_swf_bench.swf" : "/tmp/quillon_swf_bench.swf";
}

void BM_MovieWrite(benchmark::State& state) {
  const auto& jpegs = pictures();
  for (auto _ : state) {
    quillon::Movie movie;
    movie.width = 640 * 20;
    movie.height = 480 * 20;
    std::vector<std::unique_ptr<quillon::BitmapCharacter>> characters;
    for (int i = 0; i < kFrames; ++i) {
      characters.push_back(std::make_unique<quillon::BitmapCharacter>(0, 0, 640 * 20, 480 * 20, 640, 480,
                                                                      jpegs[static_cast<size_t>(i)]));
      quillon::MovieFrame& frame = movie.frame(i);
      frame.add(*characters.back());
      if (i > 0) frame.remove(*characters[static_cast<size_t>(i - 1)]);
      frame.setBackground(0xCDCDCD);
    }
    if (!movie.write(outputPath())) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames *
                          static_cast<int64_t>(kJpegBytes));
  std::remove(outputPath().c_str());
}

void BM_PlainFwrite(benchmark::State& state) {
  const auto& jpegs = pictures();
  for (auto _ : state) {
    std::FILE* f = std::fopen(outputPath().c_str(), "wb");
    if (!f) {
      state.SkipWithError("open failed");
      break;
    }
    for (const auto& j : jpegs) std::fwrite(j.data(), 1, j.size(), f);
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames *
                          static_cast<int64_t>(kJpegBytes));
  std::remove(outputPath().c_str());
}

BENCHMARK(BM_MovieWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
