#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: the suite, the suite again
# under AddressSanitizer + UndefinedBehaviorSanitizer, and each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# The code is formatted as .clang-format says, by the pinned formatter; checked first, as it is quick.
scripts/check-format.sh

# Options are spelled out: build/ may hold the cache of a run-sample.sh build without tests.
BUILD_DIR=build scripts/build.sh -DQUILLON_TESTS=ON -DQUILLON_BENCH=ON -DQUILLON_APP=ON -DQUILLON_SANITIZE=OFF
ctest --test-dir build --no-tests=error --output-on-failure --parallel "$jobs"
# Every test that starts threads carries the label the ThreadSanitizer stage below selects.
scripts/check-thread-labels.sh build

BUILD_DIR=build-asan scripts/build.sh -DQUILLON_SANITIZE=ON -DQUILLON_TESTS=ON -DQUILLON_BENCH=OFF -DQUILLON_APP=ON
# The player checks judge the movies' bytes, which the plain build has just shown in Chromium and
# FFmpeg; they do not run again here.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --no-tests=error --output-on-failure --parallel "$jobs" --label-exclude player

# ThreadSanitizer over every test that runs threads: the tests labelled "threads" (see
# quillon_add_test's THREADED sources in tests/CMakeLists.txt).
CC=clang CXX=clang++ BUILD_DIR=build-tsan scripts/build.sh -DQUILLON_TSAN=ON -DQUILLON_TESTS=ON \
  -DQUILLON_BENCH=OFF -DQUILLON_APP=OFF
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" ctest --test-dir build-tsan --no-tests=error --output-on-failure --parallel "$jobs" \
  --label-regex '^threads$'

scripts/fuzz.sh
