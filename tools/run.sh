#!/usr/bin/env bash
# Installs what is missing, builds and runs Quenlowe with the given arguments:
# on the desktop, or without one with QT_QPA_PLATFORM=offscreen. Only the
# program is built (with its data packs), not the tests or the benchmarks.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$here/setup.sh"
BUILD_DIR="$build" "$here/build.sh" quenlowe

program="$build/bin/quenlowe"
if [ ! -x "$program" ]; then
  echo "Quenlowe was not built: $program is missing." >&2
  exit 1
fi
exec "$program" "$@"
