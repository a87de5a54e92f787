#!/bin/sh
# Signs a built dist/ as a copy, after the reproducible build (which never
# signs): tools/sign.sh [DIST [OUT]], by default dist/ into dist-signed/.
# OUT may be DIST itself, which is then replaced once all is signed. The keys
# come from the environment (packaging/sign.py says which variables, and the
# order of the steps); packaging/README.md says how a user checks them.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dist="${1:-$root/dist}"
out="${2:-$root/dist-signed}"
exec python3 "$root/packaging/sign.py" "$dist" "$out"
