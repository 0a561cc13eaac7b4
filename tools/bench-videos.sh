#!/usr/bin/env bash
# Times the headless similar-videos search on all cores with an empty cache
# beside ffmpeg decoding the key frames of the same clips on all cores
# (ffmpeg -skip_frame nokey -i CLIP -f null -). Prints one Markdown table:
# frames hashed per video and ms per hashed frame (wall time x cores / frames),
# key frames per video and ms per key frame likewise, and their ratio (goal:
# a hashed frame costs at most 1.5 key frames). Never run in CI.
#
#   tools/bench-videos.sh [--count N] [--dir DIR] [--build DIR] [--keep]
#
# Set: N (100 unless given) clips of 2 to 12 minutes, 1280 x 720 at 25 fps,
# H.264 with a key frame every 5 s, alternately testsrc2 and seeded
# gradients.
# --dir DIR   where the set is written (default BUILD/corpora/videos),
#             deleted after unless --keep
# --build DIR the build holding tools/driver/quenlowe-find-identical
#             (default ./build-rel, then ./build; use a Release build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(dirname "$here")"

count=100 dir="" build="" keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) sed -n '2,17p' "$0"; exit 1 ;;
  esac
done
. "$here/bench-setup.sh"
command -v ffmpeg > /dev/null || { echo "the ffmpeg command is needed (package ffmpeg)"; exit 1; }
videos="$dir/videos"
set_dir="$videos/set"
mkdir -p "$set_dir"
cores=$(nproc)

# The clips, made in parallel: minutes 2 + (n mod 11).
make_clip() {
  n="$1" d="$2"
  out="$d/c$n.mp4"
  [ -s "$out" ] && return 0
  minutes=$((2 + n % 11))
  if [ $((n % 2)) -eq 0 ]; then src="testsrc2=size=1280x720:rate=25"; else src="gradients=size=1280x720:rate=25:seed=$n"; fi
  ffmpeg -nostdin -v error -y -f lavfi -i "$src" -t $((minutes * 60)) -c:v libx264 -preset ultrafast -crf 28 \
    -g 125 -keyint_min 125 -sc_threshold 0 -pix_fmt yuv420p "$out.tmp.mp4" && mv "$out.tmp.mp4" "$out"
}
export -f make_clip
seq 1 "$count" | xargs -P "$cores" -I{} bash -c 'make_clip {} "$0"' "$set_dir"

# Wall seconds of a command.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>"$videos/stderr.txt" || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}

work="$videos/work"
rm -rf "$work"
ours=$(seconds "$quenlowe" --videos --work "$work" "$set_dir")
frames=$(sed -n 's/.*frames hashed \([0-9]*\).*/\1/p' "$videos/stderr.txt")
decoded=$(sed -n 's/.*decoded \([0-9]*\),.*/\1/p' "$videos/stderr.txt")
rm -rf "$work"

# The key frames of every clip, decoded by ffmpeg on all cores; then counted.
keyframes_run() {
  ls "$set_dir"/*.mp4 | xargs -P "$cores" -I{} ffmpeg -nostdin -v error -skip_frame nokey -i {} -f null -
}
export -f keyframes_run
export set_dir cores
theirs=$(seconds bash -c keyframes_run)
keys=0
for f in "$set_dir"/*.mp4; do
  k=$(ffprobe -v error -skip_frame nokey -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
      -of csv=p=0 "$f")
  keys=$((keys + k))
done

per() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.1f", a / b; else print "-"}'; }
ms() { awk -v s="$1" -v c="$cores" -v n="$2" 'BEGIN {if (n > 0) printf "%.2f", 1000 * s * c / n; else print "-"}'; }
echo
echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $cores logical processors; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "quenlowe $(git -C "$top" rev-parse --short HEAD); $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
echo
printf '| %d clips, 2-12 min, 1280 x 720 | wall s | frames per video | ms per frame (x %d cores) |\n' "$count" "$cores"
echo '|---|---|---|---|'
printf '| quenlowe --videos (hashed frames, %s videos decoded) | %.2f | %s | %s |\n' "$decoded" "$ours" \
  "$(per "$frames" "$count")" "$(ms "$ours" "$frames")"
printf '| ffmpeg -skip_frame nokey (key frames) | %.2f | %s | %s |\n' "$theirs" "$(per "$keys" "$count")" \
  "$(ms "$theirs" "$keys")"
printf '\na hashed frame costs %s key frames decoded by ffmpeg (goal: at most 1.5)\n' \
  "$(awk -v o="$ours" -v f="$frames" -v t="$theirs" -v k="$keys" 'BEGIN {if (f > 0 && k > 0) printf "%.2f", (o / f) / (t / k); else print "-"}')"
[ "$keep" -eq 1 ] || rm -rf "$videos"
