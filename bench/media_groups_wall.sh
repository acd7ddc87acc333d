#!/usr/bin/env bash
# Wall time and peak memory of converting H.264 clips (1080p and 4K, 25 per second, a keyframe
# every 2 s) against FFmpeg's own SWF path, in paired runs: each round runs every command once,
# and the medians are reported. Usage: media_groups_wall.sh CONVERTER [ROUNDS] [JOBS...]
# A second converter (OTHER=path) is timed in the same rounds, for a before ÷ after.
set -euo pipefail
converter=$1
rounds=${2:-5}
shift $(( $# > 1 ? 2 : 1 ))
jobs=("${@:-0}")
clips=${CLIPS:-/tmp/quillon-groups-bench}
mkdir -p "$clips"
make() { # size seconds name
  [ -s "$clips/$3" ] || ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=s=$1:r=25:d=$2" -c:v libx264 \
    -preset veryfast -g 50 -pix_fmt yuv420p "$clips/$3"
}
make 1920x1080 20 h264_1080p.mp4
make 3840x2160 8 h264_4k.mp4
measure() { # label command...
  local label=$1 out
  shift
  /usr/bin/time -f "%e %M" -o "$clips/one" "$@" >/dev/null 2>&1
  out=$(tail -1 "$clips/one")
  echo "$label $out" >> "$clips/times"
}
: > "$clips/times"
for clip in h264_1080p.mp4 h264_4k.mp4; do
  for ((r = 0; r < rounds; r++)); do
    measure "$clip ffmpeg" ffmpeg -v error -nostdin -y -i "$clips/$clip" -c:v mjpeg -q:v 5 -an -f swf "$clips/ff.swf"
    for j in "${jobs[@]}"; do
      flag=(); [ "$j" != 0 ] && flag=(-j "$j")
      measure "$clip ours-j$j" "$converter" -r 25 --no-audio "${flag[@]}" -o "$clips/ours.swf" "$clips/$clip"
      [ -n "${OTHER:-}" ] && measure "$clip other-j$j" "$OTHER" -r 25 --no-audio "${flag[@]}" -o "$clips/other.swf" "$clips/$clip"
    done
  done
done
# label: median seconds, median peak MiB
sort "$clips/times" | awk '{k=$1" "$2; t[k]=t[k]" "$3; m[k]=m[k]" "$4} END {for (k in t) print k, t[k], "|", m[k]}' |
  while read -r clip who rest; do
    ts=$(echo "${rest%|*}" | tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    ms=$(echo "${rest#*|}" | tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print int(a[int((NR+1)/2)]/1024)}')
    echo "$clip $who ${ts}s ${ms}MiB"
  done | sort
