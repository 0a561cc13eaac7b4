#!/usr/bin/env bash
# Times the headless identical-files search beside jdupes, rmlint, rdfind and
# fdupes on generated corpora, checks every tool's groups against the corpus's
# ground truth and prints one Markdown table. Never run in CI.
#
#   tools/bench-identical.sh [--scale N] [--corpora "C1 C2 C3"] [--dir DIR]
#                            [--build DIR] [--keep] [--no-cold]
#
# Corpora: C1, C2, C3 (sizes below), C4 (one million files of 256 B to 8 KiB,
# 2.1 GB), and the same-size corpora S10k, S20k, S40k, S100k (N unique files
# of 4,096 bytes each: the cost of many files that share a size; after them
# the script gives each tool's exponent of time against N).
# --scale N   divides the number of files and folders of each corpus by N (1:
#             the reference sizes C1 1.7 GB, C2 18.6 GB, C3 18 GB; 10 for
#             machines with less disk or time; C3 keeps at least 12 files;
#             the same-size corpora keep their N)
# --dir DIR   where the corpora are written (default BUILD/corpora); each is
#             deleted after its measures unless --keep
# --build DIR the build folder holding tools/driver/quenlowe-find-identical
#             (default ./build-rel, then ./build; use a Release build)
# --no-cold   skips the cold-cache runs
# Results (hyperfine JSON, outputs, machine facts, table) go to DIR/results-DATE.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(dirname "$here")"

scale=1 corpora="C1 C2 C3" dir="" build="" keep=0 cold=1
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale="$2"; shift 2 ;;
    --corpora) corpora="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --no-cold) cold=0; shift ;;
    *) sed -n '2,17p' "$0"; exit 1 ;;
  esac
done
. "$here/bench-setup.sh"

out="$dir/results-$(date -u +%Y%m%d-%H%M%S)"
mkdir -p "$out"
drop='sh -c "sync; echo 3 > /proc/sys/vm/drop_caches"'
if [ "$cold" = 1 ] && ! sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches' 2>/dev/null; then
  echo "Dropping the page cache is not allowed here: cold runs skipped."
  cold=0
fi

# Machine facts, kept with the results.
{
  echo "date: $(date -u '+%F %T UTC')"
  echo "cpu: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) logical processors"
  echo "memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2/1048576}' /proc/meminfo)"
  echo "kernel: $(uname -sr)"
  echo "file system: $(df -T "$dir" | awk 'NR==2 {print $2 " on " $1}')"
  echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "scale: 1/$scale of the files and folders"
  for p in jdupes rmlint rdfind fdupes hyperfine time; do
    echo "$p: $(dpkg-query -W -f='${Version}' "$p")"
  done
  echo "quenlowe: $(git -C "$top" rev-parse --short HEAD) ($quenlowe)"
  if [ "$cold" = 1 ]; then echo "cold runs drop the guest's page cache; the host may still cache the disk"; fi
} | tee "$out/machine.txt"

# The program's own peak memory, searching an empty folder: the base beyond
# which the memory a file takes is counted.
mkdir -p "$dir/empty"
/usr/bin/time -f '%M' -o "$out/base.time" "$quenlowe" "$dir/empty" > /dev/null 2>&1 || true
base_kib=$(tail -1 "$out/base.time")
echo "quenlowe base (empty folder): peak $(awk -v k="$base_kib" 'BEGIN {printf "%.1f", k/1024}') MiB" | tee -a "$out/machine.txt"

# name files dup decoy minexp maxexp ndirs seed
spec_C1="100000 0.30 0.10 10 16 2000 7"
spec_C2="20000 0.25 0.10 10 23 2000 42"
spec_C3="120 0.30 0.20 26 28 20 3"
spec_C4="1000000 0.30 0.10 8 13 2000 11"
spec_S10k="10000 0 0 12 12 100 5"
spec_S20k="20000 0 0 12 12 200 5"
spec_S40k="40000 0 0 12 12 400 5"
spec_S100k="100000 0 0 12 12 1000 5"

# label|format|command (ROOT stands for the corpus; OUT for a results file)
tools() {
  cat <<TOOLS
jdupes|blank|jdupes -r -q ROOT
rmlint|blank|rmlint -T df -o fdupes ROOT
rdfind|rdfind|rdfind -makeresultsfile false ROOT
fdupes|blank|fdupes -r -q ROOT
quenlowe|blank|$quenlowe ROOT
quenlowe 1 worker|blank|$quenlowe --threads 1 --device-threads 1 ROOT
quenlowe cached|blank|$quenlowe --work WORK ROOT
find (bare walk)|none|find ROOT -type f -printf '%s\\n'
TOOLS
}

echo "| corpus | files | GiB | tool | groups | warm s | cold s | peak MiB | read MiB | warm vs jdupes |" > "$out/table.md"
echo "|---|---|---|---|---|---|---|---|---|---|" >> "$out/table.md"
failed=0
for c in $corpora; do
  eval "set -- \$spec_$c"
  # Scaled down, the folders shrink with the files (at least 20 of them).
  n=$(( $1 / scale )) ndirs=$(( $6 / scale ))
  case "$c" in S*) n=$1 ndirs=$6 ;; esac
  if [ "$c" = C3 ] && [ "$n" -lt 12 ]; then n=12; fi
  if [ "$ndirs" -lt 20 ]; then ndirs=20; fi
  root="$dir/$c"
  work="$out/$c-work"
  start=$(date +%s)
  rm -rf "$root" "$root.truth" "$root.decoys" "$work"
  python3 "$top/bench/make-corpus.py" "$root" "$n" "$2" "$3" "$4" "$5" "$ndirs" "$7"
  made=$(date +%s)
  gib=$(du -sb "$root" | awk '{printf "%.2f", $1/2^30}')
  # The cached search's working folder gets its cache filled once here.
  "$quenlowe" --work "$work" "$root" > /dev/null
  jdupes_warm=""
  while IFS='|' read -r label format cmd; do
    cmd="${cmd//ROOT/$root}"; cmd="${cmd//WORK/$work}"
    key="$c-${label// /_}"; key="${key//[()]/}"
    read -r -a argv <<< "$cmd"
    # 1. correctness
    groups="-"
    if [ "$format" != none ]; then
      if [ "$label" = rdfind ]; then
        (cd "$out" && rdfind -makeresultsfile true -outputname "$out/$key.out" "$root" > /dev/null)
      else
        (cd "$out" && "${argv[@]}" > "$out/$key.out")
      fi
      if groups=$(python3 "$top/bench/compare-groups.py" "$format" "$root" "$root.truth" "$out/$key.out"); then
        groups="ok ${groups% groups}"
      else
        echo "$c $label: wrong groups"; echo "$groups"; groups="WRONG"; failed=1
      fi
    fi
    # 2. warm, 3. cold
    (cd "$out" && hyperfine -N --warmup 1 --runs 5 --export-json "$out/$key-warm.json" "$cmd" > /dev/null)
    warm=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%.3f ± %.3f" % (r["mean"], r["stddev"] or 0))' "$out/$key-warm.json")
    coldv="-"
    if [ "$cold" = 1 ]; then
      (cd "$out" && hyperfine -N --runs 3 --prepare "$drop" --export-json "$out/$key-cold.json" "$cmd" > /dev/null)
      coldv=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%.3f ± %.3f" % (r["mean"], r["stddev"] or 0))' "$out/$key-cold.json")
    fi
    # 4. peak memory and blocks read (after dropping the cache when allowed)
    if [ "$cold" = 1 ]; then sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'; fi
    (cd "$out" && /usr/bin/time -f '%M %I' -o "$out/$key.time" "${argv[@]}" > /dev/null)
    read -r peak blocks < <(tail -1 "$out/$key.time")
    peak=$(awk -v k="$peak" 'BEGIN {printf "%.1f", k/1024}')
    blocks=$(awk -v b="$blocks" 'BEGIN {printf "%.0f", b*512/1048576}')
    mean=${warm%% *}
    if [ "$label" = jdupes ]; then jdupes_warm=$mean; fi
    ratio=$(awk -v a="$mean" -v b="$jdupes_warm" 'BEGIN {if (b > 0) printf "%.2fx", a/b; else print "-"}')
    row="| $c | $n | $gib | $label | $groups | $warm | $coldv | $peak | $blocks | $ratio |"
    echo "$row"; echo "$row" >> "$out/table.md"
    case "$c" in S*) echo "$n|$label|$mean" >> "$out/same-size.txt" ;; esac
    if [ "$label" = quenlowe ]; then
      first_warm=$mean
      awk -v p="$(tail -1 "$out/$key.time" | cut -d' ' -f1)" -v b="$base_kib" -v n="$n" -v c="$c" \
        'BEGIN {printf "%s: quenlowe peak beyond the base: %.0f bytes a file\n", c, (p - b) * 1024 / n}' \
        | tee -a "$out/machine.txt"
    fi
    if [ "$label" = "quenlowe cached" ]; then
      awk -v a="$mean" -v b="$first_warm" -v c="$c" \
        'BEGIN {printf "%s: repeated search (filled cache) %.2f times the first\n", c, a / b}' | tee -a "$out/machine.txt"
      awk -v p="$(tail -1 "$out/$key.time" | cut -d' ' -f1)" -v b="$base_kib" -v n="$n" -v c="$c" \
        'BEGIN {printf "%s: quenlowe repeated search peak beyond the base: %.0f bytes a file\n", c, (p - b) * 1024 / n}' \
        | tee -a "$out/machine.txt"
    fi
  done < <(tools)
  rm -f "$out"/rmlint.* 2>/dev/null || true
  [ "$keep" = 1 ] || rm -rf "$root" "$work"
  echo "$c: made in $((made - start)) s, measured in $(( $(date +%s) - made )) s" | tee -a "$out/machine.txt"
done
# The same-size curve: each tool's exponent of warm time against N (least
# squares over log-log; 1 is linear, N log N shows as a little over 1).
if [ -f "$out/same-size.txt" ]; then
  python3 - "$out/same-size.txt" <<'PY' | tee -a "$out/machine.txt"
import math, sys
runs = {}
for line in open(sys.argv[1]):
    n, tool, mean = line.strip().split("|")
    runs.setdefault(tool, []).append((int(n), float(mean)))
for tool, points in runs.items():
    if len(points) < 2:
        continue
    xs = [math.log(n) for n, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
    curve = ", ".join("%d: %.3f s" % p for p in sorted(points))
    print("same size, %s: exponent %.2f (%s)" % (tool, slope, curve))
PY
fi
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$out/machine.txt"
echo
cat "$out/machine.txt"
echo
cat "$out/table.md"
echo "Results in $out"
exit $failed
