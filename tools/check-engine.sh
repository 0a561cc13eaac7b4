#!/usr/bin/env bash
# The search engine (src/scan) reads nothing program-wide: what a search
# needs from outside comes in its services (scan/ScanServices.h). Prints
# file:line of each use of a program-wide object in src/scan and fails when
# there is one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
names='gSettings|gDBLiteDesc|gStringsBank|gCrashFiles|IdCardsExt|gLogs'
found="$(grep -rnwE "$names" src/scan --include='*.cpp' --include='*.h' || true)"
if [[ -n "$found" ]]; then
    echo "Program-wide objects named in the search engine (hand them in through sScanServices):" >&2
    echo "$found" >&2
    exit 1
fi
