// Movie::write against a plain fwrite of the same picture bytes: the JPEG streams are spliced
// into the file by reference, so writing a movie should cost about what writing its pictures does.
// And the depth numbering at 8,000 and 65,000 placements, against the list merge it replaced.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movie/BitmapCharacter.h"
#include "movie/DepthOrder.h"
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
    movie.width = quillon::Twips::fromPixels(quillon::Pixels(640));
    movie.height = quillon::Twips::fromPixels(quillon::Pixels(480));
    std::vector<std::unique_ptr<quillon::BitmapCharacter>> characters;
    for (int i = 0; i < kFrames; ++i) {
      characters.push_back(std::make_unique<quillon::BitmapCharacter>(
          movie.characterIds(), quillon::Twips(0), quillon::Twips(0), movie.width, movie.height,
          quillon::Pixels(640), quillon::Pixels(480), jpegs[static_cast<size_t>(i)]));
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

// The depth numbering of a video movie of n frames: one placement per picture at depth 1, the
// banner's at 3, each character with a list of its own. The placements' tags are never touched,
// so fake addresses serve.
std::map<quillon::CharacterId, std::vector<quillon::Placement>> videoPlacements(int n) {
  std::map<quillon::CharacterId, std::vector<quillon::Placement>> placements;
  static std::vector<char> tags(70000);
  for (int i = 0; i < n; ++i)
    placements[quillon::CharacterId(static_cast<uint16_t>(i + 1))].push_back(
        {reinterpret_cast<quillon::PlaceObject2Tag*>(&tags[static_cast<size_t>(i)]), nullptr,
         quillon::Depth(i == 1 ? 3 : 1)});
  return placements;
}

void BM_DepthOrder(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto placements = videoPlacements(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    benchmark::DoNotOptimize(quillon::orderByDepth(placements));
  }
}

// The list merge the writer used before, which walks the sequence from its front for every
// character: quadratic in the placements.
void BM_DepthOrderByListMerge(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto placements = videoPlacements(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    std::list<quillon::Placement> sequence;
    for (auto& [id, incoming] : placements) {
      auto position = sequence.begin();
      for (const quillon::Placement& record : incoming) {
        while (position != sequence.end() && position->depth <= record.depth) ++position;
        sequence.insert(position, record);
      }
    }
    std::vector<quillon::Placement> sorted(sequence.begin(), sequence.end());
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const quillon::Placement& a, const quillon::Placement& b) { return a.depth < b.depth; });
    benchmark::DoNotOptimize(sorted);
  }
}

BENCHMARK(BM_DepthOrder)->Arg(8000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepthOrderByListMerge)->Arg(8000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
