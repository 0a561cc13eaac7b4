#!/usr/bin/env bash
# Installs what is missing, builds and runs Quenlowe with the given arguments.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$here/setup.sh"
BUILD_DIR="$build" "$here/build.sh"

if [ ! -x "$build/quenlowe" ]; then
  echo "Quenlowe cannot start yet: its entry point is not built. The library and the tests are built in $build." >&2
  exit 1
fi
exec "$build/quenlowe" "$@"
