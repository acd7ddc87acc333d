#!/usr/bin/env bash
# Installs the build into a scratch root and checks what a desktop reads from it: the entry, the
# metainfo, icons, man pages, completion, and one version number throughout.
set -uo pipefail
build=$1 app=$2
. "$(dirname "$0")/lib.sh"
need desktop-file-validate
need appstreamcli
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
share=$root/usr/share
id=org.quillon.Quillon

files=(usr/bin/quillon-convert usr/share/man/man1/quillon-convert.1.gz
       usr/share/bash-completion/completions/quillon-convert usr/share/zsh/vendor-completions/_quillon-convert)
if [ "$app" = 1 ]; then
  files+=(usr/bin/quillon usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml
          usr/share/man/man1/quillon.1.gz usr/share/icons/hicolor/scalable/apps/$id.svg)
  for side in 16 24 32 48 64 128 256; do files+=(usr/share/icons/hicolor/${side}x$side/apps/$id.png); done
fi
for f in "${files[@]}"; do
  [ -e "$root/$f" ] || fail "not installed: /$f"
done

if [ "$app" = 1 ]; then
  desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate"
  appstreamcli validate --no-net --pedantic "$share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate: $(appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml")"
  for side in 16 48 256; do
    png=$share/icons/hicolor/${side}x$side/apps/$id.png
    size=$(file -b "$png" 2>/dev/null | grep -o '[0-9]* x [0-9]*')
    [ -z "$size" ] || [ "$size" = "$side x $side" ] || fail "$png is $size"
  done
  release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$share/metainfo/$id.metainfo.xml")
fi

version=$("$root/usr/bin/quillon-convert" --version | awk '{print $2}')
package=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] && [ "$version" = "$package" ] || fail "--version says '$version', the package '$package'"
[ "$app" != 1 ] || [ "$version" = "$release" ] || fail "--version says '$version', the metainfo '$release'"
man=$(zcat "$share/man/man1/quillon-convert.1.gz" | sed 's/\\-/-/g')
grep -q "$version" <<<"$man" || fail "quillon-convert(1) is not of version $version"
for option in $("$root/usr/bin/quillon-convert" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
  grep -q -- "$option" <<<"$man" || fail "quillon-convert(1) lacks $option"
done

# Pages are made with the installed Ruffle, found beside the program, when the build had it.
if grep -q 'share/quillon/ruffle' "$build/dist/cmake_install.cmake"; then
  [ -f "$root/usr/share/quillon/ruffle/ruffle.js" ] || fail "Ruffle is not installed in /usr/share/quillon/ruffle"
  pages=$(mktemp -d)
  cp "$(dirname "$0")/../../examples/sample.bmp" "$pages/"
  if env -u QUILLON_RUFFLE_DIR "$root/usr/bin/quillon-convert" --page "$pages/sample.bmp" >/dev/null 2>"$pages/err"; then
    for f in sample.html sample.swf.js ruffle/ruffle.js; do [ -s "$pages/$f" ] || fail "--page wrote no $f"; done
    ls "$pages"/ruffle/*.wasm.js >/dev/null 2>&1 || fail "--page wrote no script copy of Ruffle's WebAssembly"
    [ -z "$(ls "$pages"/ruffle/*.map 2>/dev/null)" ] || fail "--page copied Ruffle's source maps"
  else
    fail "the installed quillon-convert --page: $(cat "$pages/err")"
  fi
  rm -rf "$pages"
fi

# bash completes options, the choices of an option, and only the files the program reads.
files=$(mktemp -d)
touch "$files/clip.AVI" "$files/picture.webp" "$files/notes.txt" "$files/sound.wav" "$files/song.MP3"
mkdir "$files/out"
complete_words() {
  (cd "$files" && bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quillon_convert
     [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' - "$share/bash-completion/completions/quillon-convert" "$@")
}
while IFS='|' read -r words expected; do
  # shellcheck disable=SC2086
  got=$(complete_words quillon-convert $words "")
  [ "$got" = "$expected" ] || fail "completing 'quillon-convert $words': '$got', not '$expected'"
done <<'TABLE'
|clip.AVI out picture.webp 
--chroma|420 444 
--audio-file|out song.MP3 sound.wav 
--output-dir|out 
-q|
TABLE
got=$(cd "$files" && bash -c '. "$1"; COMP_WORDS=(quillon-convert --qua); COMP_CWORD=1; _quillon_convert; echo "${COMPREPLY[*]}"' - "$share/bash-completion/completions/quillon-convert")
[ "$got" = "--quality" ] || fail "completing '--qua': '$got'"
rm -rf "$files"
if command -v zsh >/dev/null 2>&1; then
  zsh -n "$share/zsh/vendor-completions/_quillon-convert" || fail "zsh completion does not parse"
fi
exit $failed
