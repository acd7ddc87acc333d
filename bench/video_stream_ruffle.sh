#!/usr/bin/env bash
# Ruffle's memory and the frames it draws per second, for a clip as a JPEG-per-frame movie and as
# a video stream, at 320 x 240, 1280 x 720 and 1920 x 1080; and the conversion time of each.
# Usage: bench/video_stream_ruffle.sh BUILD_DIR OUT_DIR [SECONDS] [JPEG_SECONDS]
#   SECONDS       the clip's length (60)
#   JPEG_SECONDS  the JPEG movies' clip length at 720p and 1080p (SECONDS): Ruffle keeps every
#                 picture of those decoded, gigabytes at a minute, so a shared machine may want less.
# KINDS="video jpeg" (the default) picks the kinds, QUALITY (50) the quality: at 50 a video stream
# shows some neighbouring frames of the clip as one picture, which the count of frames drawn then
# misses; 90 keeps them apart.
# Needs ffmpeg, node, chromium and tests/playback/node_modules (scripts/install-deps.sh).
# Prints one line per movie: size, kind, clip seconds, conversion seconds, file MB, Ruffle's
# renderer PSS peak (MB), frames drawn per second while it played.
set -euo pipefail
build=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
seconds=${3:-60}
jpegSeconds=${4:-$seconds}
here=$(cd "$(dirname "$0")/.." && pwd)
convert="$build/src/cli/quillon-convert"

# Each frame shows a colour of its own over the middle half (which the driver samples), on a
# moving test pattern.
clip() {
  local w=$1 h=$2 s=$3 path=$4
  [ -s "$path" ] && return
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=${w}x${h}:r=25:d=$s" \
    -f lavfi -i "color=c=black:s=32x18:r=25:d=$s,format=rgb24,geq=r='8*mod(N,32)':g='5*mod(floor(N/32),48)':b=128" \
    -f lavfi -i "sine=f=440:r=44100:d=$s" \
    -filter_complex "[1]scale=$((w / 2)):$((h / 2)):flags=neighbor[box];[0][box]overlay=$((w / 4)):$((h / 4))[v]" \
    -map "[v]" -map 2:a -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -threads 8 "$path"
}

printf "size\tkind\tclip_s\tconvert_s\tfile_MB\tpss_peak_MB\tframes_drawn_per_s\n"
for size in 320x240 1280x720 1920x1080; do
  w=${size%x*} h=${size#*x}
  for kind in ${KINDS:-video jpeg}; do
    s=$seconds
    [ "$kind" = jpeg ] && [ "$w" -gt 320 ] && s=$jpegSeconds
    input="$out/clip-$size-$s.mp4"
    clip "$w" "$h" "$s" "$input"
    name="$out/$kind-$size-$s"
    options=(-r 25 -q "${QUALITY:-50}" --page -o "$name.swf")
    [ "$kind" = video ] && options+=(--video-stream)
    start=$(date +%s.%N)
    "$convert" "${options[@]}" "$input" > /dev/null 2>&1
    end=$(date +%s.%N)
    rm -rf "$name.run"
    node "$here/tests/playback/play-movie.mjs" "$name.html" "$name.run" --page server --memory \
      --seconds "$((s + 4))" > /dev/null 2>&1 || true
    peak=$(sort -k2 -n "$name.run/memory.tsv" 2>/dev/null | tail -1 | cut -f2)
    # Frames drawn: the changes of the sampled colour while the movie played its first pass.
    drawn=$(awk -v s="$s" '$1 >= 0 && $1 <= s * 1000 {
        key = int($2 + .5) " " int($3 + .5); if (key != last) n++; last = key }
        END { printf "%.1f", n / s }' "$name.run/samples.tsv" 2>/dev/null || echo "?")
    printf "%s\t%s\t%s\t%.2f\t%.1f\t%s\t%s\n" "$size" "$kind" "$s" "$(echo "$end - $start" | bc)" \
      "$(echo "$(stat -c %s "$name.swf") / 1000000" | bc -l)" "$(( ${peak:-0} / 1024 ))" "$drawn"
    rm -rf "$name.run"/shown-*.png
  done
done
