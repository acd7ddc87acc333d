#!/usr/bin/env bash
# Builds the Debian package the documented way and checks it with lintian: no errors.
set -uo pipefail
build=$1
. "$(dirname "$0")/lib.sh"
need lintian
need dpkg-shlibdeps
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package declares no dependencies"
lintian --fail-on error "$deb" || fail "lintian"
exit $failed
