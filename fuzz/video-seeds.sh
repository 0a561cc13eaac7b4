#!/usr/bin/env bash
# Seeds of the video sampling target, made by the ffmpeg command: tiny videos
# decoded straight (under 120 s) and by seeking (over it), in MP4, Matroska,
# AVI and WebM, with key frames far apart and close.
#   video-seeds.sh video_sampling <folder>
set -euo pipefail
folder="$2"
mkdir -p "$folder"
gen() { ffmpeg -v error -f lavfi -i "$1" "${@:2}" -y; }
gen testsrc2=size=64x48:rate=5 -t 8 -c:v libx264 -g 10 "$folder/short.mp4"
gen testsrc2=size=64x48:rate=1 -t 125 -c:v libx264 -g 10 -bf 0 "$folder/long.mp4"
gen testsrc2=size=64x48:rate=5 -t 8 -c:v mpeg4 -g 5 "$folder/short.mkv"
gen testsrc2=size=48x32:rate=1 -t 130 -c:v mpeg4 -g 5 "$folder/long.avi"
gen testsrc2=size=48x32:rate=1 -t 125 -c:v libvpx -deadline realtime -cpu-used 8 -g 10 "$folder/long.webm"
