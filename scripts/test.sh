#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: the suite, the suite again
# under AddressSanitizer + UndefinedBehaviorSanitizer, and each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

BUILD_DIR=build scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$jobs"

BUILD_DIR=build-asan scripts/build.sh -DQUILLON_SANITIZE=ON -DQUILLON_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

scripts/fuzz.sh
