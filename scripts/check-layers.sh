#!/usr/bin/env bash
# Fails on an include that reaches into a layer the including folder's libraries do not link.
# Every library sees the whole src/ folder, so the compiler would let such an include through;
# this keeps the layering the build declares true of the code.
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
exit $status
