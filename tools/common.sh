# Shared start of tools/build.sh and tools/test.sh (sourced, not run): set-up,
# then the cross tree configured. KV_BUILD_DIR and KV_DIST_DIR let several
# checkouts' builds share a machine.
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
build="${KV_BUILD_DIR:-$root/build}"
dist="${KV_DIST_DIR:-$root/dist}"

"$root/tools/setup.sh"
. "$root/tools/env.sh"

cmake -S "$root" -B "$build/win" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release -DKV_DIST_DIR="$dist" >/dev/null
