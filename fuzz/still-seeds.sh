#!/usr/bin/env bash
# Seeds of the still-picture target, made by the ffmpeg command and
# ImageMagick: small pictures in PNG, JPEG, WebP, TIFF, JPEG 2000, GIF (two
# frames), QOI, TGA, PPM and, when ImageMagick is there, PSD.
#   still-seeds.sh still_image <folder>
set -euo pipefail
folder="$2"
mkdir -p "$folder"
gen() { ffmpeg -v error -f lavfi -i "testsrc=size=48x32:rate=5" -frames:v "$1" "${@:2}" -y; }
for ext in png jpg webp tif jp2 qoi tga ppm; do
  gen 1 "$folder/picture.$ext"
done
gen 2 "$folder/frames.gif"
if command -v convert >/dev/null; then
  convert -size 40x30 gradient:red-blue "$folder/picture.psd"
fi
