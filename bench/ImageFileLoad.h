#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "image/ImageFile.h"

namespace quillon::bench {

/// Loads `path` to a DIB through ImageFile, once an iteration: the reader's whole share of a
/// still's conversion. `ready`: the benchmark made its file.
inline void loadThroughImageFile(benchmark::State& state, const std::string& path, bool ready) {
  if (!ready) state.SkipWithError("could not write the pictures");
  for (auto _ : state) {
    ImageFile image(path);
    if (!image.load(false)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.getDib());
  }
}

}  // namespace quillon::bench
