#!/usr/bin/env bash
# Builds and runs only the long tests (label "long": fuzzing runs, large corpora).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$here/setup.sh"
BUILD_DIR="$build" "$here/build.sh"
cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -L long "$@"
