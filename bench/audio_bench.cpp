// SWF ADPCM encoding and resampling of ten seconds of stereo sound. "items" are samples (one
// per channel); "realtime" is seconds of sound handled per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/AdpcmEncoder.h"
#include "audio/SwfRate.h"
#include "convert/SwfResample.h"

namespace {

constexpr int kSeconds = 10;

// Interleaved stereo, sine in the first channel and cosine in the second. At 44100 this gives
// 441000 frames, so 882000 values.
std::vector<int16_t> stereoSweep(int rate) {
  std::vector<int16_t> s;
  double phase = 0;
  const size_t frames = static_cast<size_t>(rate) * kSeconds;
  for (size_t i = 0; i < frames; ++i) {
    // Adding up the phase step by step keeps the wave continuous while its frequency climbs from
    // 200 Hz to just under 4200 Hz.
    phase += 2 * M_PI * (200 + 4000 * static_cast<double>(i) / static_cast<double>(frames)) / rate;
    s.push_back(static_cast<int16_t>(16000 * std::sin(phase)));
    s.push_back(static_cast<int16_t>(16000 * std::cos(phase)));
  }
  return s;
}

// Takes the frames of one iteration. The rate flag divides by the elapsed time: ten seconds of
// sound handled in 20 ms shows as 500.
void report(benchmark::State& state, size_t frames, int rate) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames * 2));
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(frames) / rate,
                         benchmark::Counter::kIsRate);
}

void BM_AdpcmEncodeStereo44k(benchmark::State& state) {
  const std::vector<int16_t> samples = stereoSweep(44100);
  const size_t frames = samples.size() / 2;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so later iterations need not pay for its growth again.
    out.clear();
    quillon::AdpcmEncoder encoder(3 * 4 + 2 + 1, static_cast<int>(state.range(0)));
    encoder.encode(samples.data(), frames, out);
    encoder.finish(out);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, frames, 44100);
}
BENCHMARK(BM_AdpcmEncodeStereo44k)->Arg(5)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Resample48kTo44kStereo(benchmark::State& state) {
  const std::vector<int16_t> samples = stereoSweep(48000);
  const size_t frames = samples.size() / 2;
  const auto rate = quillon::swfRateFor(48000);
  std::vector<int16_t> out;
  for (auto _ : state) {
    if (!quillon::resampleToSwfRate(samples.data(), frames, 48000, 2, *rate, 2, out))
      state.SkipWithError("resampler failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the frames read at 48000, not those produced, so "realtime" still stands for ten
  // seconds of input per iteration.
  report(state, frames, 48000);
}
BENCHMARK(BM_Resample48kTo44kStereo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
