#!/usr/bin/env bash
# Checks that the Debian package installs on a clean Debian 12 with only the dependencies it
# declares, and that what it installs runs there:
#
#   scripts/check-clean-install.sh [BUILD_DIR] [ROOT]
#
# builds the package from BUILD_DIR (default build) the documented way, bootstraps a minimal
# bookworm into ROOT (default a new folder under /tmp; an earlier ROOT is reused as it is, so
# point it at a fresh folder for a clean check), installs the package there with apt-get and no
# recommended packages, then runs both programs' --version and converts a picture, a clip with
# sound, and a picture with --page. Needs root (chroot) and Debian's mirror, and takes minutes,
# so CI does not run it; lintian is the Dist.DebianPackagePassesLintian test's.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
root=${2:-$(mktemp -d /tmp/quillon-clean-root.XXXXXX)}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "check-clean-install: needs root, for debootstrap and chroot" >&2; exit 2; }
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap

packages=$(mktemp -d)
mounted=()
cleanup() {
  for m in "${mounted[@]}"; do umount -l "$m" 2>/dev/null || true; done
  rm -rf "$packages"
}
trap cleanup EXIT

echo "== the package"
cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$packages/cpack.log" 2>&1 || { cat "$packages/cpack.log"; exit 1; }
deb=$(ls "$packages"/*.deb)
echo "$(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== debootstrap bookworm (minbase) into $root"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log"; exit 1; }
fi
# The build machine's libraries come from bookworm with its updates and security fixes, and the
# package's versioned dependencies may need those.
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
for m in proc dev; do
  mount --bind "/$m" "$root/$m" && mounted+=("$root/$m")
done
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "== apt-get install ./$(basename "$deb") (no recommended packages)"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" \
  >"$packages/install.log" 2>&1 || { tail -30 "$packages/install.log"; exit 1; }
echo "$(grep -c '^Setting up' "$packages/install.log") packages set up"

echo "== the programs"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
work=$root/tmp/quillon-check
rm -rf "$work" && mkdir -p "$work"
cp examples/sample.bmp tests/data/media/h264_aac.mp4 "$work/"
in_root quillon-convert --version || fail "quillon-convert --version"
missing=$(in_root ldd /usr/bin/quillon /usr/bin/quillon-convert | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries not found: $missing"
in_root quillon-convert /tmp/quillon-check/sample.bmp || fail "converting a picture"
in_root quillon-convert -r 8 /tmp/quillon-check/h264_aac.mp4 || fail "converting a clip with sound"
for movie in sample h264_aac; do
  [ "$(head -c 3 "$work/$movie.swf" 2>/dev/null)" = FWS ] || fail "$movie.swf is not a movie"
done
# The desktop program, given a file, converts it and exits.
mkdir "$work/desktop"
cp examples/sample.bmp "$work/desktop/"
in_root timeout 120 env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp quillon /tmp/quillon-check/desktop/sample.bmp ||
  fail "the desktop program converting a picture"
[ "$(head -c 3 "$work/desktop/sample.swf" 2>/dev/null)" = FWS ] || fail "the desktop program wrote no movie"
mkdir "$work/page"
cp examples/sample.bmp "$work/page/"
in_root quillon-convert --page /tmp/quillon-check/page/sample.bmp || fail "converting with --page"
for f in sample.html sample.swf.js ruffle/ruffle.js; do [ -s "$work/page/$f" ] || fail "--page wrote no $f"; done
[ "$failed" = 0 ] && echo "clean install: passed" || echo "clean install: FAILED"
exit $failed
