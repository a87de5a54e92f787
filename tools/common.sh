# Shared start of tools/build.sh and tools/test.sh (sourced, not run): set-up,
# then the two cross trees configured (x86 and x64). KV_BUILD_DIR and KV_DIST_DIR let several
# checkouts' builds share a machine.
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
build="${KV_BUILD_DIR:-$root/build}"
dist="${KV_DIST_DIR:-$root/dist}"

"$root/tools/setup.sh"
. "$root/tools/env.sh"

# The x64 build of the same sources writes dist/x64/ and stages the package's
# x64/ tree, which the x86 build takes into the package: build win64 first.
cmake -S "$root" -B "$build/win64" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release -DKV_DIST_DIR="$dist/x64" >/dev/null
cmake -S "$root" -B "$build/win" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release -DKV_DIST_DIR="$dist" \
    -DKV_X64_KIT_DIR="$build/win64/kit" >/dev/null
