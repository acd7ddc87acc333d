# Shared by the installation checks: a tool that is missing skips the check, except in CI.
need() {
  if ! command -v "$1" >/dev/null 2>&1; then
    if [ "${CI:-}" = true ]; then echo "FAIL: $1 is not installed (scripts/install-deps.sh)"; exit 1; fi
    echo "SKIP: $1 is not installed"; exit 77
  fi
}
fail() { echo "FAIL: $*"; failed=1; }
failed=0
