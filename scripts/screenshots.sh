#!/usr/bin/env bash
# Takes docs/main-dialog.png (after a conversion, the preview playing),
# docs/soundtrack-dialog.png and docs/failure-message.png (a failed conversion with its reason)
# on a virtual X display. Builds what it needs into build/ (or
# $BUILD_DIR) first. Needs xvfb (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
[ -f "$build_dir/build.ninja" ] || cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --target app_screenshots
mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build_dir/tests/app/app_screenshots" examples/sample.bmp docs
echo "wrote docs/main-dialog.png, docs/soundtrack-dialog.png and docs/failure-message.png"
