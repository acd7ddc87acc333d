#!/usr/bin/env bash
# Fails, naming them, when tracked C++ files differ from what the pinned clang-format makes of them
# with the repository's .clang-format. Debian 12's clang-format-14, so that every machine formats alike.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$format" >/dev/null 2>&1; then
  echo "check-format: $format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
differ=()
while IFS= read -r -d '' file; do
  "$format" --style=file "$file" | cmp -s - "$file" || differ+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#differ[@]} -gt 0 ]; then
  echo "check-format: ${#differ[@]} file(s) are not formatted as .clang-format says; run" >&2
  echo "  $format -i --style=file ${differ[*]}" >&2
  exit 1
fi
echo "check-format: every C++ file is formatted"
