#!/usr/bin/env bash
# Builds the benchmarks in release mode (build-release/) and runs them.
# Arguments go to the benchmark program, for example --benchmark_filter=Hash.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build-release}"

"$here/setup.sh"
BUILD_DIR="$build" BUILD_TYPE=Release NINJA_ARGS="quenlowe_bench" "$here/build.sh"
exec "$build/bench/quenlowe_bench" "$@"
