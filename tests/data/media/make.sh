#!/bin/sh
# Makes the clips of this folder with the ffmpeg command-line tool (Debian 12, ffmpeg 5.1 with
# libx264, libvpx, libopus and libvorbis). Every picture is a flat grey whose luma steps by 37
# (modulo 200) with the picture number N, with a white block in its top-left corner so that a
# turned or stretched picture is told from an upright one. The sound is a 440 Hz tone.
set -eu
cd "$(dirname "$0")"
pictures() { # rate seconds [size]
  echo "color=c=black:s=${3:-64x48}:r=$1:d=$2,format=yuv420p,geq=lum='if(lt(X,W/4)*lt(Y,H/3),235,16+mod(N*37,200))':cb=128:cr=128"
}
tone() { # rate seconds channels
  echo "sine=f=440:r=$1:d=$2,aformat=channel_layouts=$3"
}
f="ffmpeg -v error -y -nostdin -bitexact"
$f -f lavfi -i "$(pictures 25 1)" -f lavfi -i "$(tone 44100 1 mono)" -c:v libx264 -preset veryfast -crf 10 -bf 2 -g 12 \
  -c:a aac -b:a 64k h264_aac.mp4
$f -f lavfi -i "$(pictures 25 1)" -f lavfi -i "$(tone 48000 1 stereo)" -c:v libvpx-vp9 -crf 10 -b:v 0 -deadline realtime \
  -c:a libopus -b:a 48k vp9_opus.mkv
$f -f lavfi -i "$(pictures 25 1)" -f lavfi -i "$(tone 44100 1 stereo)" -c:v libvpx -crf 4 -b:v 1M -deadline realtime \
  -c:a libvorbis -q:a 2 vp8_vorbis.webm
# Pictures 0..4 every 0.1 s, then every 0.04 s: picture N starts at 0.1 N for N < 5, else 0.5 + 0.04 (N - 5).
$f -f lavfi -i "$(pictures 25 1)" -vf "settb=1/1000,setpts='if(lt(N,5),N*0.1,0.5+(N-5)*0.04)/TB'" \
  -fps_mode vfr -enc_time_base:v 1:1000 -c:v libx264 -preset veryfast -crf 10 -bf 0 -video_track_timescale 1000 vfr.mp4
# A phone held upright: stored 64×48, shown turned 90° clockwise as 48×64 (the rotation is only
# written when the stream is copied).
$f -f lavfi -i "$(pictures 25 0.4)" -c:v libx264 -preset veryfast -crf 10 upright.mp4
$f -i upright.mp4 -c copy -metadata:s:v:0 rotate=270 rotated.mp4
rm upright.mp4
# Pixels twice as wide as high: stored 32×48, shown 64×48.
$f -f lavfi -i "$(pictures 25 0.4 32x48)" -vf setsar=2 -c:v libx264 -preset veryfast -crf 10 anamorphic.mp4
# The video starts 0.3 s after the sound (only a copy keeps the offset).
$f -i h264_aac.mp4 -itsoffset 0.3 -i h264_aac.mp4 -map 1:v -map 0:a -c copy late_video.mp4
$f -f lavfi -i "$(pictures 25 1)" -f lavfi -i "$(tone 48000 1 stereo)" -c:v mpeg2video -q:v 2 -c:a mp2 -b:a 128k \
  -f vob mpeg2_mp2.mpg
$f -f lavfi -i "$(pictures 25 1)" -f lavfi -i "$(tone 44100 1 mono)" -c:v mpeg1video -q:v 2 -c:a mp2 -b:a 64k \
  -f mpeg mpeg1_mp2.mpg
$f -f lavfi -i "$(pictures 25 1)" -f lavfi -i "$(tone 44100 1 mono)" -c:v libx264 -preset veryfast -crf 10 \
  -c:a aac -b:a 64k aac.mov
# HD, so that its decoder runs on threads of its own: 8 pictures of 1280×720 with B-frames.
$f -f lavfi -i "$(pictures 25 0.32 1280x720)" -c:v libx264 -preset veryfast -crf 30 -bf 2 hd.mp4
# A long clip of few pictures, for movies past 65,536 frames: 16×16 Motion JPEG, a black picture
# at 0 s, white ones at 33,000 s and 33,010 s (66,022 frames at 2 per second).
$f -f lavfi -i "color=black:s=16x16:r=1:d=1" -f lavfi -i "color=white:s=16x16:r=1:d=2" \
  -filter_complex "[0][1]concat=n=2:v=1,setpts='if(eq(N\,0)\,0\,if(eq(N\,1)\,33000\,33010))/TB'" \
  -fps_mode passthrough -c:v mjpeg -q:v 5 -pix_fmt yuvj420p few_pictures_9h.mkv
# Streams that store no time for their pictures (IVF and YUV4MPEG time them by their rate alone):
# 1 s at 25 per second, MPEG-2 also at 30000/1001.
$f -f lavfi -i "$(pictures 25 1)" -c:v mpeg2video -q:v 2 -bf 0 mpeg2.m2v
$f -f lavfi -i "$(pictures 25 1)" -c:v mpeg2video -q:v 2 -bf 2 mpeg2_bframes.m2v
$f -f lavfi -i "$(pictures 30000/1001 1)" -c:v mpeg2video -q:v 2 -bf 2 ntsc.m2v
$f -f lavfi -i "$(pictures 25 1)" -c:v libx264 -preset veryfast -crf 10 -bf 2 h264_bframes.264
$f -f lavfi -i "$(pictures 25 1)" -c:v libx265 -preset veryfast -crf 10 -x265-params log-level=error hevc.h265
$f -f lavfi -i "$(pictures 25 1)" -c:v libvpx -crf 4 -b:v 1M -deadline realtime vp8.ivf
$f -f lavfi -i "$(pictures 25 1 32x24)" raw.y4m
# Pixels a thousand times as wide as high: stored 16×1000, 12 pictures at 8 per second; widened,
# each would be 16000×1000 but for the widest picture a player shows.
$f -f lavfi -i "$(pictures 8 1.5 16x1000)" -c:v libx264 -preset veryfast -crf 30 -aspect 16 wide_pixels.mkv
# Keyframe groups decoded apart: 1280×720 (the least size whose groups are decoded ahead), 24
# pictures with a fresh keyframe every 8, in each container and codec the groups read.
hd() { # codec options... output
  $f -f lavfi -i "$(pictures 25 0.96 1280x720)" "$@"
}
hd -c:v libx264 -preset veryfast -crf 30 -bf 2 -g 8 -keyint_min 8 -sc_threshold 0 groups_h264.mkv
hd -c:v libx264 -preset veryfast -crf 30 -bf 2 -g 8 -keyint_min 8 -sc_threshold 0 groups_h264.ts
hd -c:v libvpx-vp9 -crf 40 -b:v 0 -deadline realtime -g 8 groups_vp9.webm
hd -c:v libx265 -preset veryfast -crf 30 -x265-params log-level=error:keyint=8:min-keyint=8:open-gop=0:scenecut=0 \
  -tag:v hvc1 groups_hevc.mp4
hd -c:v libaom-av1 -cpu-used 8 -crf 50 -b:v 0 -g 8 -keyint_min 8 -row-mt 0 groups_av1.mkv
# The same HEVC with open groups (CRA keyframes, whose leading pictures refer behind them):
# decoded in order.
hd -c:v libx265 -preset veryfast -crf 30 -x265-params log-level=error:keyint=8:min-keyint=8:open-gop=1:scenecut=0 \
  -tag:v hvc1 open_groups_hevc.mp4
