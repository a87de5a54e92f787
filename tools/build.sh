#!/bin/sh
# One command on a fresh machine: install what is missing, build both DLLs
# into dist/ (and their x64 builds into dist/x64/) with both packages, and
# show them working.
set -eu
with_tests=OFF
. "$(dirname "$0")/common.sh"
cmake --build "$build" -j "$jobs"

KV_DIST_DIR="$dist" "$root/tools/demo.sh"
