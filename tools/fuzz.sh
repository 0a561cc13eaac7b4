#!/usr/bin/env bash
# Builds the fuzzing targets of the file readers with clang (libFuzzer and
# AddressSanitizer) into build-fuzz/ (or FUZZ_BUILD_DIR) and runs each of them
# for the given number of seconds (default 60), all at once:
#   tools/fuzz.sh [seconds] [ctest arguments, such as -R fuzz.id3]
# Needs the Debian packages clang and libclang-rt-14-dev, which it installs
# when they are missing; the normal build does not need them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true

"$here/setup.sh"
missing=()
for pkg in clang libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENLOWE_FUZZ=ON -DQUENLOWE_TESTS=OFF -DQUENLOWE_BENCH=OFF >/dev/null
cmake --build "$build" -- ${NINJA_ARGS:-}

cd "$build"
export QUENLOWE_FUZZ_SECONDS="$seconds"
ctest --output-on-failure -L long -R '^fuzz\.' -j"$(nproc)" "$@"
