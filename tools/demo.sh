#!/bin/sh
# Shows the built DLLs working: loads both and lists their exports and versions.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "${KV_DIST_DIR:-$root/dist}"
echo "== kvtool info"
"$root/tools/wine-run" ./kvtool.exe info
