#!/bin/sh
# One command on a fresh machine: install what is missing, build everything
# (the DLLs and their Windows tests, the native sanitizer tree) and run every
# test with CTest.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

"$root/tools/setup.sh"

cmake -S "$root" -B "$root/build/win" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/win" -j "$jobs"

CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/native" -j "$jobs"

# One wineserver for the whole run: every Wine start after the first is cheap.
prefix="${KV_WINEPREFIX:-$HOME/.cache/kavrolin/wineprefix}"
WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1
# Start Wine's background services now, detached from our output: started by
# the first test they would inherit CTest's pipes and keep it waiting.
"$root/tools/wine-run" cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT

status=0
echo "== native tests (ASan/UBSan)"
(cd "$root/build/native" && ctest --output-on-failure -j "$jobs") || status=1
echo "== Windows tests (Wine)"
(cd "$root/build/win" && ctest --output-on-failure -j "$jobs") || status=1
exit $status
