#!/usr/bin/env bash
# One short fuzzing run of one reader, from a fresh seed corpus:
#   run-fuzz.sh <fuzzer> <seed generator> <reader> <seconds> <work folder>
# QUENLOWE_FUZZ_SECONDS overrides the seconds. Fails when the fuzzer finds a
# crash, a read outside the data, a leak or an input that runs too long; the
# input that did it is kept in <work folder>/<reader>/artifacts.
set -euo pipefail
fuzzer="$1"; seeds="$2"; reader="$3"; seconds="${QUENLOWE_FUZZ_SECONDS:-$4}"; work="$5/$reader"

rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/artifacts"
QT_QPA_PLATFORM=offscreen "$seeds" "$reader" "$work/corpus"
QT_QPA_PLATFORM=offscreen "$fuzzer" "$work/corpus" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1
