#!/bin/sh
# One command on a fresh machine: install what is missing, build both DLLs
# into dist/, and show them working.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

"$root/tools/setup.sh"

cmake -S "$root" -B "$root/build/win" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/win" -j "$jobs" --target KavrolinMisc KavrolinReenter kvtool

"$root/tools/demo.sh"
