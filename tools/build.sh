#!/bin/sh
# One command on a fresh machine: install what is missing, build both DLLs
# into dist/ (and their x64 builds into dist/x64/), and show them working.
set -eu
. "$(dirname "$0")/common.sh"
cmake --build "$build/win64" -j "$jobs" --target KavrolinMisc KavrolinReenter kvtool kv_package
cmake --build "$build/win" -j "$jobs" --target KavrolinMisc KavrolinReenter kvtool kv_package

KV_DIST_DIR="$dist" "$root/tools/demo.sh"
