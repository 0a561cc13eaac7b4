#!/usr/bin/env bash
# Installs what is missing, builds and runs Quenlowe with the given arguments:
# on the desktop, or without one with QT_QPA_PLATFORM=offscreen.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$here/setup.sh"
BUILD_DIR="$build" "$here/build.sh"

if [ ! -x "$build/quenlowe" ]; then
  echo "Quenlowe was not built: $build/quenlowe is missing." >&2
  exit 1
fi
exec "$build/quenlowe" "$@"
