#!/usr/bin/env bash
# Times the headless identical-files search beside jdupes and beside the
# floors of the work on generated corpora, checks the groups of both against
# the corpus's ground truth and prints one Markdown table. Never run in CI.
#
#   tools/bench-identical.sh [--scale N] [--corpora "C1 C2 C4 S10k ..."]
#                            [--rounds N] [--cpus LIST] [--dir DIR]
#                            [--build DIR] [--keep] [--no-cold] [--others]
#
# Corpora: C1 (100,000 files of 1-64 KiB, 1.7 GB), C2 (20,000 files of
# 1 KiB-8 MiB, 18.6 GB), C3 (120 files of 64-256 MiB), C4 (one million files
# of 256 B to 8 KiB, 2.1 GB: peak memory a file, first and repeated search),
# the same-size corpora S10k, S20k, S40k, S80k (N unique files of 4,096
# bytes each; after them each tool's exponent of time against N), and the
# one-group corpora G20k, G100k (N equal one-byte files in one folder, one
# group; after them each tool's time at G100k over its time at G20k, 5 when
# linear). Default: C1 C2 C4 S10k S20k S40k S80k.
# --scale N   divides the number of files and folders of C1 to C4 by N (10
#             for machines with less disk or time; C3 keeps at least 12)
# --rounds N  interleaved timed rounds (default 5, after one warm-up round):
#             each round runs every command of the corpus once, so that the
#             machine's load falls on all alike
# --cpus LIST pins every timed command to the same processors (taskset)
# --dir DIR   where the corpora are written (default BUILD/corpora); each is
#             deleted after its measures unless --keep
# --build DIR the build folder holding tools/driver/quenlowe-find-identical
#             (default ./build-rel, then ./build; use a Release build)
# --no-cold   skips the runs with the page cache dropped before each command
#             (skipped anyway where dropping it is not allowed)
# --others    times rmlint, rdfind and fdupes too
# The floors: the walk with sizes (find -printf '%s'), and on C2 one core's
# XXH3 (xxhsum -H3) of the files every tool must read whole, those of the
# truth's groups. Results (figures as JSON, outputs, machine facts, table)
# go to DIR/results-DATE.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(dirname "$here")"

scale=1 corpora="C1 C2 C4 S10k S20k S40k S80k" rounds=5 cpus="" dir="" build="" keep=0 cold=1 others=0
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale="$2"; shift 2 ;;
    --corpora) corpora="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --no-cold) cold=0; shift ;;
    --others) others=1; shift ;;
    *) sed -n '2,30p' "$0"; exit 1 ;;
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
pin=(); [ -z "$cpus" ] || pin=(taskset -c "$cpus")
load() { cut -d' ' -f1-3 /proc/loadavg; }

# Machine facts, kept with the results.
{
  echo "date: $(date -u '+%F %T UTC')"
  echo "cpu: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) logical processors"
  echo "memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2/1048576}' /proc/meminfo)"
  echo "kernel: $(uname -sr)"
  echo "file system: $(df -T "$dir" | awk 'NR==2 {print $2 " on " $1}')"
  echo "load average at start: $(load)"
  echo "scale: 1/$scale of the files and folders; $rounds interleaved rounds${cpus:+, pinned to processors $cpus}"
  for p in jdupes rmlint rdfind fdupes hyperfine xxhash time; do
    echo "$p: $(dpkg-query -W -f='${Version}' "$p" 2>/dev/null || echo none)"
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
/usr/bin/time -f '%M' -o "$out/jdupes-base.time" jdupes -r -q "$dir/empty" > /dev/null 2>&1 || true
jdupes_base_kib=$(tail -1 "$out/jdupes-base.time")

# name files dup decoy minexp maxexp ndirs seed
spec_C1="100000 0.30 0.10 10 16 2000 7"
spec_C2="20000 0.25 0.10 10 23 2000 42"
spec_C3="120 0.30 0.20 26 28 20 3"
spec_C4="1000000 0.30 0.10 8 13 2000 11"
spec_S10k="10000 0 0 12 12 100 5"
spec_S20k="20000 0 0 12 12 200 5"
spec_S40k="40000 0 0 12 12 400 5"
spec_S80k="80000 0 0 12 12 800 5"
spec_G20k="20000"
spec_G100k="100000"

# label|format|command (ROOT stands for the corpus, WORK for a filled cache,
# FLOOR for the floor's hashing script). format: the output's form for the
# check of the groups, none for the floors.
tools() {
  echo "jdupes|blank|jdupes -r -q ROOT"
  echo "quenlowe|blank|$quenlowe ROOT"
  echo "quenlowe cached|blank|$quenlowe --work WORK ROOT"
  echo "walk with sizes|none|find ROOT -type f -printf %s\\n"
  if [ "$1" = C2 ]; then echo "one-core XXH3 of the groups|none|sh FLOOR"; fi
  if [ "$others" = 1 ]; then
    echo "rmlint|blank|rmlint -T df -o fdupes ROOT"
    echo "rdfind|rdfind|rdfind -makeresultsfile false ROOT"
    echo "fdupes|blank|fdupes -r -q ROOT"
  fi
}

figure() { # json label key
  python3 -c 'import json,sys; c=json.load(open(sys.argv[1]))["commands"][sys.argv[2]]; print(c[sys.argv[3]])' "$@"
}

echo "| corpus | files | GiB | tool | groups | warm s | cpu s | cold s | peak MiB | vs jdupes | vs walk | load |" > "$out/table.md"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|" >> "$out/table.md"
failed=0
for c in $corpora; do
  eval "set -- \$spec_$c"
  root="$dir/$c"
  work="$out/$c-work"
  start=$(date +%s)
  rm -rf "$root" "$root.truth" "$root.decoys" "$work"
  case "$c" in
    G*)
      # One group: N equal one-byte files in one folder, never scaled.
      n=$1
      python3 - "$root" "$n" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
names = ["f%07d.bin" % i for i in range(n)]
for name in names:
    with open(os.path.join(root, name), "wb") as f:
        f.write(b"x")
with open(root + ".truth", "w") as f:
    f.write("\n".join(sorted(names)) + "\n")
open(root + ".decoys", "w").close()
print("%s: %d equal one-byte files in one folder" % (root, n))
PY
      ;;
    *)
      # Scaled down, the folders shrink with the files (at least 20 of them).
      n=$(( $1 / scale )) ndirs=$(( $6 / scale ))
      case "$c" in S*) n=$1 ndirs=$6 ;; esac
      if [ "$c" = C3 ] && [ "$n" -lt 12 ]; then n=12; fi
      if [ "$ndirs" -lt 20 ]; then ndirs=20; fi
      python3 "$top/bench/make-corpus.py" "$root" "$n" "$2" "$3" "$4" "$5" "$ndirs" "$7"
      ;;
  esac
  made=$(date +%s)
  gib=$(du -sb "$root" | awk '{printf "%.2f", $1/2^30}')
  # The cached search's working folder gets its cache filled once here.
  "$quenlowe" --work "$work" "$root" > /dev/null
  # The floor's hashing: the files of the truth's groups, whole.
  floor="$out/$c-floor.sh"
  # (The same-size corpora have no groups: an empty truth gives an empty list.)
  { printf 'cd %q && exec xxhsum -H3' "$root"; { grep -v '^$' "$root.truth" || true; } | sed 's/^/ /' | tr -d '\n'; echo; } > "$floor"

  # 1. correctness, once each
  declare -A groups=()
  commands=()
  while IFS='|' read -r label format cmd; do
    cmd="${cmd//ROOT/$root}"; cmd="${cmd//WORK/$work}"; cmd="${cmd//FLOOR/$floor}"
    key="$c-${label// /_}"
    read -r -a argv <<< "$cmd"
    commands+=("$label=$cmd")
    groups[$label]="-"
    [ "$format" != none ] || continue
    if [ "$label" = rdfind ]; then
      (cd "$out" && rdfind -makeresultsfile true -outputname "$out/$key.out" "$root" > /dev/null)
    else
      (cd "$out" && "${argv[@]}" > "$out/$key.out" 2> "$out/$key.err")
    fi
    if g=$(python3 "$top/bench/compare-groups.py" "$format" "$root" "$root.truth" "$out/$key.out"); then
      groups[$label]="ok ${g% groups}"
    else
      echo "$c $label: wrong groups"; echo "$g"; groups[$label]="WRONG"; failed=1
    fi
  done < <(tools "$c")

  # 2. warm, interleaved rounds (C4 measures memory: one round)
  r=$rounds; [ "$c" != C4 ] || r=1
  json="$out/$c-warm.json"
  (cd "$out" && python3 "$top/bench/interleave.py" --rounds "$r" --warmup $(( r > 1 ? 1 : 0 )) ${cpus:+--cpus "$cpus"} \
    "$json" "${commands[@]}")
  corpus_load="$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print("%.1f-%.1f" % (d["load_before"][0], d["load_after"][0]))' "$json")"

  # 3. cold: the page cache dropped before each command, 3 rounds, C2 only
  declare -A coldv=()
  if [ "$cold" = 1 ] && [ "$c" = C2 ]; then
    for label in jdupes quenlowe "walk with sizes"; do
      for spec in "${commands[@]}"; do [ "${spec%%=*}" = "$label" ] && cmd="${spec#*=}"; done
      (cd "$out" && hyperfine -N --runs 3 --prepare "$drop" --export-json "$out/$c-cold-${label// /_}.json" \
        "${pin[*]} $cmd" > /dev/null)
      coldv[$label]=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%.3f" % r["mean"])' \
        "$out/$c-cold-${label// /_}.json")
    done
  fi

  jdupes_warm=$(figure "$json" jdupes mean)
  walk_warm=$(figure "$json" "walk with sizes" mean)
  for spec in "${commands[@]}"; do
    label="${spec%%=*}"
    mean=$(figure "$json" "$label" mean); sd=$(figure "$json" "$label" stddev)
    cpu=$(figure "$json" "$label" cpu_mean); peak=$(figure "$json" "$label" peak_kib)
    row=$(awk -v c="$c" -v n="$n" -v g="$gib" -v l="$label" -v gr="${groups[$label]}" -v m="$mean" -v s="$sd" \
      -v u="$cpu" -v cold="${coldv[$label]:--}" -v p="$peak" -v j="$jdupes_warm" -v w="$walk_warm" -v ld="$corpus_load" \
      'BEGIN {printf "| %s | %s | %s | %s | %s | %.3f ± %.3f | %.3f | %s | %.1f | %.2fx | %.2fx | %s |", c, n, g, l, gr, m, s, u, cold, p/1024, m/j, m/w, ld}')
    echo "$row"; echo "$row" >> "$out/table.md"
    case "$c" in S*) echo "$n|$label|$mean" >> "$out/same-size.txt" ;; G*) echo "$n|$label|$mean" >> "$out/one-group.txt" ;; esac
  done
  if [ -n "${coldv[quenlowe]:-}" ]; then
    awk -v a="${coldv[quenlowe]}" -v b="${coldv[jdupes]}" -v c="$c" \
      'BEGIN {printf "%s cold: quenlowe %.2fx jdupes\n", c, a / b}' | tee -a "$out/machine.txt"
  fi
  for label in quenlowe "quenlowe cached" jdupes; do
    b=$base_kib; [ "$label" != jdupes ] || b=$jdupes_base_kib
    awk -v p="$(figure "$json" "$label" peak_kib)" -v b="$b" -v n="$n" -v c="$c" -v l="$label" \
      'BEGIN {printf "%s: %s peak beyond its base (an empty folder): %.0f bytes a file\n", c, l, (p - b) * 1024 / n}' \
      | tee -a "$out/machine.txt"
  done
  unset groups coldv
  rm -f "$out"/rmlint.* 2>/dev/null || true
  [ "$keep" = 1 ] || rm -rf "$root" "$root.truth" "$root.decoys" "$work"
  echo "$c: made in $((made - start)) s, measured in $(( $(date +%s) - made )) s, load $corpus_load" | tee -a "$out/machine.txt"
done
# The curves of time against N: for the same-size corpora each tool's
# exponent (least squares over log-log; 1 is linear, N log N shows as a
# little over 1); for the one-group corpora each tool's time at the largest
# group over its time at the smallest, beside the ratio of their sizes.
for curve in same-size one-group; do
  [ -f "$out/$curve.txt" ] || continue
  python3 - "$out/$curve.txt" "$curve" <<'PY' | tee -a "$out/machine.txt"
import math, sys
runs = {}
for line in open(sys.argv[1]):
    n, tool, mean = line.strip().split("|")
    runs.setdefault(tool, []).append((int(n), float(mean)))
for tool, points in runs.items():
    if len(points) < 2:
        continue
    if sys.argv[2] == "one-group":
        (n0, t0), (n1, t1) = min(points), max(points)
        print("one group, %s: %d files %.3f s, %d files %.3f s: %.1f times for %.0f times the files"
              % (tool, n0, t0, n1, t1, t1 / t0, n1 / n0))
        continue
    xs = [math.log(n) for n, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
    curve = ", ".join("%d: %.3f s" % p for p in sorted(points))
    print("same size, %s: exponent %.2f (%s)" % (tool, slope, curve))
PY
done
echo "load average at end: $(load)" >> "$out/machine.txt"
echo
cat "$out/machine.txt"
echo
cat "$out/table.md"
echo "Results in $out"
exit $failed
