#!/usr/bin/env bash
# Installs what is missing, builds, and converts the bundled sample picture into a movie beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF -DQUILLON_SANITIZE=OFF
build/src/cli/quillon-convert examples/sample.bmp
