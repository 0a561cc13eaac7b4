#!/usr/bin/env bash
# Seeds of the FFmpeg decoder's fuzzing target, made by the ffmpeg command:
# tiny videos (H.264 in MP4, MPEG-4 in Matroska) and pictures (JPEG, PNG).
#   avcodec-seeds.sh avcodec <folder>
set -euo pipefail
folder="$2"
mkdir -p "$folder"
gen() { ffmpeg -v error -f lavfi -i "$1" "${@:2}" -y; }
gen testsrc=size=64x48:rate=10 -t 1 -c:v libx264 -g 5 "$folder/clip.mp4"
gen testsrc2=size=64x48:rate=10 -t 1 -c:v mpeg4 "$folder/clip.mkv"
gen testsrc=size=96x64 -frames:v 1 "$folder/photo.jpg"
gen testsrc=size=48x32 -frames:v 1 "$folder/photo.png"
