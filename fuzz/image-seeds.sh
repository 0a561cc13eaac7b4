#!/usr/bin/env bash
# Seeds of the image-method and BMP-header targets: small pictures made by
# the ffmpeg command (and ImageMagick for PSD), each after the byte that picks
# its file type; for the BMP header, each BMP after its file size.
#   image-seeds.sh image_methods|bmp_header <folder>
set -euo pipefail
target="$1"
folder="$2"
mkdir -p "$folder"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
gen() { ffmpeg -v error -f lavfi -i "testsrc=size=48x32" -frames:v 1 "$@" -y; }
gen "$work/p.png"
gen "$work/p.bmp"
gen -pix_fmt monob "$work/mono.bmp"
gen "$work/p.gif"
gen "$work/p.jpg"
gen "$work/p.tif"
gen "$work/p.webp"
if command -v convert >/dev/null; then
  convert -size 40x30 gradient:red-blue "$work/p.psd"
fi
# The selector byte of each type, as the target's table orders them.
seed() { { printf "\\x$(printf %02x "$1")"; cat "$2"; } > "$folder/$(basename "$2").seed"; }
if [[ "$target" == bmp_header ]]; then
  for f in "$work"/*.bmp; do
    size=$(stat -c %s "$f")
    { python3 -c "import sys,struct; sys.stdout.buffer.write(struct.pack('<Q', $size))"; cat "$f"; } \
      > "$folder/$(basename "$f").seed"
  done
  exit 0
fi
seed 0 "$work/p.png"
seed 1 "$work/p.bmp"
seed 1 "$work/mono.bmp"
seed 2 "$work/p.gif"
seed 3 "$work/p.jpg"
seed 4 "$work/p.tif"
seed 5 "$work/p.webp"
[[ -f "$work/p.psd" ]] && seed 6 "$work/p.psd"
seed 7 "$work/p.tif"
