#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan + UBSan) and runs each for a bounded time
# on its seed corpus. FUZZ_SECONDS sets the time per target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
# The readers' memory budget (kMemoryBudget in src/base/Limits.h), plus room for the sanitizers'
# own memory: an input that makes a reader pass its budget fails the fuzzing as a memory bomb.
budget_mb=1024
rss_limit_mb=$((budget_mb + 512))
build_dir=${BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_FUZZ=ON -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF -DQUILLON_APP=OFF
cmake --build "$build_dir" --parallel "$(nproc)"
[ -s "$build_dir/fuzzers.txt" ] || { echo "no fuzz targets"; exit 0; }
# Leaks inside the libraries' own code on inputs they refuse are theirs (tests/lsan.supp names them).
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
failed=0
while IFS='|' read -r name seeds dict; do
  [ -n "$name" ] || continue
  corpus=$(mktemp -d)
  for s in $seeds; do [ -d "$s" ] && cp -r "$s"/. "$corpus"/ 2>/dev/null || true; done
  echo "== fuzzing $name for ${seconds}s"
  log="$build_dir/$name.log"
  dict_option=()
  [ -n "$dict" ] && dict_option=(-dict="$dict")
  if "$build_dir/fuzz/$name" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb="$rss_limit_mb" \
      "${dict_option[@]}" -timeout=10 -print_final_stats=0 -artifact_prefix="$build_dir/" "$corpus" \
      > "$log" 2>&1; then
    tail -n 2 "$log"
  else
    tail -n 60 "$log"
    echo "fuzz target $name failed; its input is in $build_dir/"
    failed=1
  fi
  rm -rf "$corpus"
done < "$build_dir/fuzzers.txt"
exit $failed
