#!/usr/bin/env bash
# Times the headless similar-audio search on all cores with an empty cache
# beside fpcalc (Chromaprint's fingerprinter, 15 s of sound a file, on all
# cores over the same files). Prints one Markdown table with the files
# fingerprinted per second of each. Never run in CI.
#
#   tools/bench-audio.sh [--count N] [--dir DIR] [--build DIR] [--keep]
#
# Set: N (500 unless given) three-minute MP3s at 128 kbit/s, 44.1 kHz
# stereo, each two seeded tones that wander in pitch, made by ffmpeg.
# --dir DIR   where the set is written (default BUILD/corpora/audio), deleted
#             after unless --keep
# --build DIR the build holding tools/driver/quenlowe-find-identical
#             (default ./build-rel, then ./build; use a Release build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(dirname "$here")"

count=500 dir="" build="" keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) sed -n '2,14p' "$0"; exit 1 ;;
  esac
done
. "$here/bench-setup.sh"
command -v ffmpeg > /dev/null || { echo "ffmpeg is needed (package ffmpeg)"; exit 1; }
audio="$dir/audio"
set_dir="$audio/set"
mkdir -p "$set_dir"
cores=$(nproc)

# The set, made in parallel.
make_sound() {
  n="$1" f="$2/s$1.mp3"
  [ -s "$f" ] && return 0
  a=$((200 + n % 97 * 3)) b=$((330 + n % 89 * 5)) p=$((2 + n % 5)) q=$((3 + n % 7))
  ffmpeg -nostdin -v error -y -f lavfi -i \
    "aevalsrc=0.4*sin(2*PI*($a+120*sin(t/$p))*t)|0.3*sin(2*PI*($b+90*sin(t/$q))*t):s=44100:d=180" \
    -c:a libmp3lame -b:a 128k "$f"
}
export -f make_sound
seq 1 "$count" | xargs -P "$cores" -I{} bash -c 'make_sound {} "$0"' "$set_dir"

# Wall seconds of a command.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}

work="$audio/work"
rm -rf "$work"
ours=$(seconds "$quenlowe" --audio --work "$work" "$set_dir")
"$quenlowe" --audio --work "$work" "$set_dir" 2> "$audio/second.txt" > /dev/null || true
rm -rf "$work"
peer=$(seconds sh -c "ls '$set_dir'/*.mp3 | xargs -P $cores -n 8 fpcalc -length 15")

rate() { awk -v n="$count" -v s="$1" 'BEGIN {print n / s}'; }
echo
echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $cores logical processors; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "quenlowe $(git -C "$top" rev-parse --short HEAD); fpcalc $(dpkg-query -W -f='${Version}' libchromaprint-tools)"
echo
printf '| | %d three-minute MP3s: s | files/s |\n' "$count"
echo '|---|---|---|'
printf '| quenlowe --audio, empty cache | %.2f | %.1f |\n' "$ours" "$(rate "$ours")"
printf '| fpcalc -length 15, all cores | %.2f | %.1f |\n' "$peer" "$(rate "$peer")"
printf '\nsecond run (filled cache): %s\n' "$(grep '^audio pool' "$audio/second.txt" || echo 'no count')"
printf 'quenlowe against fpcalc: %.0f %%\n' "$(awk -v p="$peer" -v o="$ours" 'BEGIN {print 100 * p / o}')"

[ "$keep" = 1 ] || rm -rf "$audio"
