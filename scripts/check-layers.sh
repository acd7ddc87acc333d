#!/usr/bin/env bash
# Fails on an include that reaches into a layer the including folder's libraries do not link, and
# on an FFmpeg header included outside src/platform. Every library sees the whole src/ folder and
# FFmpeg's include path, so the compiler would let such an include through; this keeps the
# layering the build declares true of the code, and our own parsers (src/containers) off FFmpeg.
# Usage: check-layers.sh LAYERS SRC_DIR. LAYERS holds one line per src/ folder: the folder, then
# every folder whose headers it may include (written by the build from its link graph).
set -euo pipefail
layers=$1
src=$2

declare -A allowed
while read -r layer reachable; do
  allowed[$layer]=" $layer $reachable "
done < "$layers"

status=0
while IFS=: read -r file line text; do
  layer=${file#"$src"/}
  layer=${layer%%/*}
  included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<< "$text")
  target=${included%%/*}
  # Folders the current build leaves out, and includes of files beside the includer, are not
  # layers of this build.
  [ -n "${allowed[$layer]+set}" ] && [ -n "${allowed[$target]+set}" ] || continue
  if [[ ${allowed[$layer]} != *" $target "* ]]; then
    echo "$file:$line: includes \"$included\", but src/$layer links no library of src/$target"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/' "$src" --include='*.h' --include='*.cpp')
# src/platform is the one layer on FFmpeg's libraries: elsewhere their types would leak into
# interfaces that the platform layer keeps free of them.
while IFS=: read -r file line text; do
  case ${file#"$src"/} in platform/*) continue ;; esac
  echo "$file:$line: includes an FFmpeg header outside src/platform: $text"
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<lib(avformat|avcodec|avutil|avfilter|avdevice|swscale|swresample)/' \
           "$src" --include='*.h' --include='*.cpp')
exit $status
