#!/usr/bin/env bash
# Configures and builds Quenlowe into build/ (or the folder given in BUILD_DIR):
# every target, or only the targets given as arguments (and what they need).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
type="${BUILD_TYPE:-RelWithDebInfo}"

# ccache: paths relative to the checkout, so another clone of the same code
# (a CI run) finds what an earlier build compiled.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

targets=()
for target in "$@"; do
  targets+=(--target "$target")
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" "${targets[@]}" -- ${NINJA_ARGS:-}
