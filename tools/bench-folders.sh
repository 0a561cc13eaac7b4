#!/usr/bin/env bash
# Times the headless search with its duplicate-folder search, in normal mode
# (--folders) and in fast mode (--folders-fast), beside rmlint -D on one
# generated tree, warm; checks every tool's folder groups against the tree's
# ground truth and prints one Markdown table. Never run in CI.
#
#   tools/bench-folders.sh [--files N] [--folders N] [--dir DIR] [--build DIR] [--keep]
#
# --files N    files of the tree (default 100000)
# --folders N  folders of the tree (default 10000); 5 % of them are copies of
#              subtrees (every other one renamed), 1 % of the copies have one
#              file changed at its middle byte
# --dir DIR    where the tree is written (default BUILD/corpora); deleted
#              after the measures unless --keep
# --build DIR  the build folder holding tools/driver/quenlowe-find-identical
#              (default ./build-rel, then ./build; use an optimised build)
# Results (hyperfine JSON, outputs, table) go to DIR/folders-DATE.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(dirname "$here")"

files=100000 folders=10000 dir="" build="" keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --files) files="$2"; shift 2 ;;
    --folders) folders="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) sed -n '2,17p' "$0"; exit 1 ;;
  esac
done
. "$here/bench-setup.sh"

out="$dir/folders-$(date -u +%Y%m%d-%H%M%S)"
mkdir -p "$out"
{
  echo "date: $(date -u '+%F %T UTC')"
  echo "cpu: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) logical processors"
  echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "rmlint: $(dpkg-query -W -f='${Version}' rmlint)"
  echo "quenlowe: $(git -C "$top" rev-parse --short HEAD) ($quenlowe)"
} | tee "$out/machine.txt"

root="$dir/F$files"
rm -rf "$root" "$root.truth"
start=$(date +%s)
python3 "$top/bench/make-folders.py" "$root" "$files" "$folders" 0.05 0.01 17
nfiles=$(find "$root" -type f | wc -l)
ndirs=$(find "$root" -type d | wc -l)
echo "tree: $nfiles files, $ndirs folders, $(du -sb "$root" | awk '{printf "%.2f GiB", $1/2^30}'), $(wc -l < "$root.truth") folder sets in the truth, made in $(( $(date +%s) - start )) s" | tee -a "$out/machine.txt"

# Each tool's peak memory searching an empty folder: the base beyond which
# the memory a file takes is counted.
mkdir -p "$dir/empty"
base() { /usr/bin/time -f '%M' -o "$out/base.time" "$@" > /dev/null 2>&1 || true; tail -1 "$out/base.time"; }
base_q=$(base "$quenlowe" --folders "$dir/empty")
base_r=$(base rmlint -D -T df,dd -o json:/dev/null "$dir/empty")

# label|format|base KiB|command (ROOT: the tree; OUT: the tool's output file)
tools() {
  cat <<TOOLS
quenlowe --folders|quenlowe|$base_q|$quenlowe --folders ROOT
quenlowe --folders-fast|quenlowe|$base_q|$quenlowe --folders-fast ROOT
rmlint -D|rmlint|$base_r|rmlint -D -T df,dd -o json:OUT ROOT
TOOLS
}

echo "| tool | folder groups | warm s | peak MiB | bytes a file beyond the base |" > "$out/table.md"
echo "|---|---|---|---|---|" >> "$out/table.md"
failed=0
while IFS='|' read -r label format basek cmd; do
  key="${label// /_}"; key="${key//-/}"
  cmd="${cmd//ROOT/$root}"; cmd="${cmd//OUT/$out/$key.out}"
  read -r -a argv <<< "$cmd"
  # 1. correctness
  if [ "$format" = quenlowe ]; then
    "${argv[@]}" > "$out/$key.out" 2> /dev/null
  else
    (cd "$out" && "${argv[@]}" > /dev/null 2>&1 || true)
  fi
  if groups=$(python3 "$top/bench/make-folders.py" --compare "$format" "$root" "$root.truth" "$out/$key.out" \
      2> "$out/$key.diff"); then
    groups="ok: $groups"
  else
    groups="differs: $groups"; [ "$format" = quenlowe ] && failed=1
  fi
  # 2. warm time, 3. peak memory
  (cd "$out" && hyperfine -N --warmup 1 --runs 3 --export-json "$out/$key-warm.json" "$cmd" > /dev/null)
  warm=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%.3f ± %.3f" % (r["mean"], r["stddev"] or 0))' "$out/$key-warm.json")
  (cd "$out" && /usr/bin/time -f '%M' -o "$out/$key.time" "${argv[@]}" > /dev/null 2>&1)
  peak_k=$(tail -1 "$out/$key.time")
  peak=$(awk -v k="$peak_k" 'BEGIN {printf "%.1f", k/1024}')
  per=$(awk -v p="$peak_k" -v b="$basek" -v n="$nfiles" 'BEGIN {printf "%.0f", (p - b) * 1024 / n}')
  row="| $label | $groups | $warm | $peak | $per |"
  echo "$row"; echo "$row" >> "$out/table.md"
done < <(tools)
[ "$keep" = 1 ] || rm -rf "$root" "$root.truth"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$out/machine.txt"
echo
cat "$out/machine.txt"
echo
cat "$out/table.md"
echo "Differences with the truth: $out/*.diff"
exit $failed
