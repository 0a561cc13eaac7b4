#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests. Tests labelled "long"
# (fuzzing runs, large corpora) are left out; tools/test-long.sh runs them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$here/check-codec.sh"
"$here/check-layers.sh"
"$here/check-engine.sh"
"$here/setup.sh"
BUILD_DIR="$build" "$here/build.sh"

cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j"$(nproc)" -LE long "$@"
