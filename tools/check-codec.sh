#!/usr/bin/env bash
# Every path that reaches the system goes through the platform's file-name
# codec: Qt's QFile::encodeName and QFile::decodeName replace bytes that are
# not UTF-8, so they may appear nowhere in src/ but in the codec itself.
# Prints file:line of each use and fails when there is one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
found="$(grep -rnE 'QFile::(encodeName|decodeName)' src \
    --include='*.cpp' --include='*.h' \
    | grep -vE '^src/platform/FileNameCodec\.(h|cpp):' || true)"
if [[ -n "$found" ]]; then
    echo "QFile::encodeName / QFile::decodeName outside the file-name codec (use platform/FileNameCodec.h):" >&2
    echo "$found" >&2
    exit 1
fi
