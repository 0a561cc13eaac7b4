#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests. Tests labelled "long"
# (fuzzing runs, large corpora) are left out; tools/test-long.sh runs them.
#
# tools/test.sh --sanitize [ctest arguments]: the same suite, built for
# debugging with AddressSanitizer and UBSan (-DQUENLOWE_SANITIZE=address,undefined)
# in a build folder of its own, build-asan/ (or SANITIZE_BUILD_DIR). A leak,
# a bad access or undefined behaviour fails the test that met it; the leaks
# of system libraries are suppressed by tools/lsan-suppressions.txt.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"

if [ "${1:-}" = "--sanitize" ]; then
  shift
  build="${SANITIZE_BUILD_DIR:-$root/build-asan}"
  export BUILD_TYPE=Debug
  # Benchmarks measure nothing under the sanitizers: they are left out.
  export CMAKE_ARGS="${CMAKE_ARGS:-} -DQUENLOWE_SANITIZE=address,undefined -DQUENLOWE_BENCH=OFF"
else
  build="${BUILD_DIR:-$root/build}"
fi

"$here/check-codec.sh"
"$here/check-layers.sh"
"$here/check-engine.sh"
"$here/setup.sh"
BUILD_DIR="$build" "$here/build.sh"

cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j"$(nproc)" -LE long "$@"
