#!/usr/bin/env bash
# Times the headless similar-images search on all cores with an empty cache
# beside the decode ceiling (djpeg -scale 1/8 over the same files on all
# cores) and beside findimagedupes, and counts each tool's true and false
# pairs on a correctness set. Prints one Markdown table. Never run in CI.
#
#   tools/bench-images.sh [--count N] [--dir DIR] [--build DIR] [--keep]
#
# Speed set: N (400 unless given) 12 MP JPEGs (4000 x 3000, quality 90,
# 4:2:0, no embedded preview) of seeded plasma fractals.
# Correctness set: 12 originals as JPEG; of each a 50 % PNG, a quality-50
# JPEG, GIF, BMP, TIFF and WebP copies, turns of 90, 180 and 270, a mirror,
# a flip and a negative; 12 unrelated plasmas. A pair is true when both files
# come from one original ("o<n>..."); our search runs at level 3 with
# rotations and negatives.
# --dir DIR   where the sets are written (default BUILD/corpora/images),
#             deleted after unless --keep
# --build DIR the build holding tools/driver/quenlowe-find-identical
#             (default ./build-rel, then ./build; use a Release build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(dirname "$here")"

count=400 dir="" build="" keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) sed -n '2,19p' "$0"; exit 1 ;;
  esac
done
. "$here/bench-setup.sh"
command -v convert > /dev/null || { echo "ImageMagick's convert is needed (package imagemagick)"; exit 1; }
images="$dir/images"
speed="$images/speed" truth="$images/truth"
mkdir -p "$speed" "$truth"
cores=$(nproc)

# The speed set, made in parallel: a small plasma scaled up, so that making
# it takes seconds, not minutes.
seq 1 "$count" | xargs -P "$cores" -I{} sh -c \
  '[ -s "$0/p{}.jpg" ] || convert -seed {} -size 500x375 plasma:fractal -resize 4000x3000! -strip \
     -quality 90 -sampling-factor 2x2 "$0/p{}.jpg"' "$speed"

# The correctness set.
make_family() {
  n="$1" d="$2"
  o="$d/o$n.jpg"
  [ -s "$o" ] && return 0
  convert -seed "$n" -size 640x480 plasma:fractal -quality 90 "$o"
  convert "$o" -resize 50% "$d/o${n}_half.png"
  convert "$o" -quality 50 "$d/o${n}_q50.jpg"
  for ext in gif bmp tif webp; do convert "$o" "$d/o${n}.$ext"; done
  for turn in 90 180 270; do convert "$o" -rotate "$turn" "$d/o${n}_r$turn.jpg"; done
  convert "$o" -flop "$d/o${n}_mirror.jpg"
  convert "$o" -flip "$d/o${n}_flip.jpg"
  convert "$o" -negate "$d/o${n}_neg.jpg"
  convert -seed $((n + 1000)) -size 640x480 plasma:fractal -quality 90 "$d/u$n.jpg"
}
export -f make_family
seq 1 12 | xargs -P "$cores" -I{} bash -c 'make_family {} "$0"' "$truth"

# Wall seconds of a command.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}

# Our groups: one file name per line, groups apart by a blank line. Theirs:
# one group per line, names apart by blanks. Both become "a,b,c" lines.
ours_groups() { awk 'BEGIN{RS=""; FS="\n"} {s=""; for (i=1;i<=NF;i++) {n=$i; sub(".*/","",n); s=s (i>1?",":"") n} print s}'; }
theirs_groups() { awk '{s=""; for (i=1;i<=NF;i++) {n=$i; sub(".*/","",n); s=s (i>1?",":"") n} if (NF>1) print s}'; }
# True and false pairs of "a,b,c" lines: true when both names share "o<n>".
pairs() {
  awk -F, '{
    for (i=1;i<=NF;i++) for (j=i+1;j<=NF;j++) {
      a=$i; b=$j
      fa = (a ~ /^o[0-9]+/) ? substr(a,1,match(a,/[^o0-9]/)-1) : a
      fb = (b ~ /^o[0-9]+/) ? substr(b,1,match(b,/[^o0-9]/)-1) : b
      if (a ~ /^o[0-9]+/ && fa == fb) t++; else f++
    }
  } END {printf "%d %d\n", t+0, f+0}'
}
# The true pairs there are: 12 families of 13 files.
families_pairs=$((12 * 13 * 12 / 2))

work="$images/work"
rm -rf "$work"
ours_speed=$(seconds "$quenlowe" --images --work "$work" "$speed")
rm -rf "$work"
ceiling=$(seconds sh -c "ls '$speed'/*.jpg | xargs -P $cores -n 4 sh -c 'for f; do djpeg -scale 1/8 -outfile /dev/null \"\$f\"; done' _")
fid_speed=$(seconds findimagedupes -q -R -- "$speed")

"$quenlowe" --images --rotations --negatives --work "$work.t" "$truth" 2> /dev/null | ours_groups > "$images/ours.txt"
rm -rf "$work.t"
ours_truth=$(seconds "$quenlowe" --images --rotations --negatives --work "$work.t" "$truth")
rm -rf "$work.t"
start=$(date +%s.%N)
findimagedupes -q -R -- "$truth" 2> /dev/null | theirs_groups > "$images/theirs.txt" || true
fid_truth=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')
read -r ours_t ours_f < <(pairs < "$images/ours.txt")
read -r fid_t fid_f < <(pairs < "$images/theirs.txt")

rate() { awk -v n="$count" -v s="$1" 'BEGIN {print n / s}'; }
echo
echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $cores logical processors; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "quenlowe $(git -C "$top" rev-parse --short HEAD); findimagedupes $(dpkg-query -W -f='${Version}' findimagedupes)"
echo
printf '| | %d 12 MP JPEGs: s | images/s | correctness set: s | true pairs (of %d) | false pairs |\n' "$count" "$families_pairs"
echo '|---|---|---|---|---|---|'
printf '| quenlowe (level 3) | %.2f | %.1f | %.2f | %d | %d |\n' "$ours_speed" "$(rate "$ours_speed")" "$ours_truth" "$ours_t" "$ours_f"
printf '| djpeg -scale 1/8, all cores | %.2f | %.1f | | | |\n' "$ceiling" "$(rate "$ceiling")"
printf '| findimagedupes | %.2f | %.1f | %.2f | %d | %d |\n' "$fid_speed" "$(rate "$fid_speed")" "$fid_truth" "$fid_t" "$fid_f"
printf '\nquenlowe against the decode ceiling: %.0f %%\n' "$(awk -v c="$ceiling" -v o="$ours_speed" 'BEGIN {print 100 * c / o}')"

[ "$keep" = 1 ] || rm -rf "$images"
