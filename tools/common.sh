# Shared start of tools/build.sh and tools/test.sh (sourced, not run): set-up,
# then the Windows build (superbuild/: the dlls and hosts trees of x86 and
# x64, in the order they need) configured in $build, with the tests unless
# the caller set with_tests=OFF. KV_BUILD_DIR, KV_DIST_DIR and KV_JOBS (parallel jobs) let
# several checkouts' builds share a machine; KV_TOOLCHAIN (llvm, the default,
# or gcc) picks a new build directory's compiler.
root=$(cd "$(dirname "$0")/.." && pwd)
jobs="${KV_JOBS:-$(nproc 2>/dev/null || echo 2)}"
build="${KV_BUILD_DIR:-$root/build}"
dist="${KV_DIST_DIR:-$root/dist}"

"$root/tools/setup.sh"
. "$root/tools/env.sh"

toolchain=""
[ -n "${KV_TOOLCHAIN:-}" ] && toolchain="-DKV_TOOLCHAIN=$KV_TOOLCHAIN"
cmake -S "$root/superbuild" -B "$build" -DKV_DIST_DIR="$dist" -DKV_WITH_TESTS="${with_tests:-ON}" $toolchain \
    -DKV_FUZZ_SECONDS="${KV_FUZZ_SECONDS:-60}" -DKV_NPM_PREFIX="$KV_NPM_PREFIX" >/dev/null
