#!/bin/sh
# One command on a fresh machine: install what is missing, build both DLLs
# into dist/, and show them working.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
# KV_BUILD_DIR and KV_DIST_DIR let several checkouts' builds share a machine.
build="${KV_BUILD_DIR:-$root/build}"
dist="${KV_DIST_DIR:-$root/dist}"

"$root/tools/setup.sh"

cmake -S "$root" -B "$build/win" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release -DKV_DIST_DIR="$dist" >/dev/null
cmake --build "$build/win" -j "$jobs" --target KavrolinMisc KavrolinReenter kvtool kv_package

KV_DIST_DIR="$dist" "$root/tools/demo.sh"
