#!/usr/bin/env bash
# Wall and CPU seconds of converting a 1080p HEVC clip (25 per second, 10 s, moving noise over
# the test pattern so the decoder has real work, a keyframe every
# 2 s) at the default job count (JOBS=N for another; at --jobs 1 the clip is decoded in order, at
# more by keyframe groups side by side), two converters in paired rounds (each round runs both
# once, in turn) so that the machine's load falls on both alike; medians are reported.
# Usage: [JOBS=N] hevc_wall.sh BEFORE AFTER [ROUNDS]
set -euo pipefail
before=$1 after=$2 rounds=${3:-7}
flag=(); [ -n "${JOBS:-}" ] && flag=(--jobs "$JOBS")
dir=${CLIPS:-/tmp/quillon-hevc-bench}
mkdir -p "$dir"
clip=$dir/hevc_1080p.mp4
[ -s "$clip" ] || ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=s=1920x1080:r=25:d=10,noise=alls=12:allf=t" -c:v libx265 \
  -preset fast -x265-params log-level=error:keyint=50 -pix_fmt yuv420p "$clip"
: > "$dir/times"
for ((r = 0; r < rounds; r++)); do
  for who in before after; do
    bin=$before; [ "$who" = after ] && bin=$after
    /usr/bin/time -f "$who %e %U %S" -a -o "$dir/times" "$bin" -r 25 --no-audio "${flag[@]}" -o "$dir/$who.swf" "$clip" >/dev/null
  done
done
cmp -s "$dir/before.swf" "$dir/after.swf" && echo "same movie bytes" || echo "MOVIES DIFFER"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for who in before after; do
  wall=$(grep "^$who " "$dir/times" | awk '{print $2}' | median)
  cpu=$(grep "^$who " "$dir/times" | awk '{print $3 + $4}' | median)
  echo "$who: median wall ${wall}s, median cpu ${cpu}s"
done
