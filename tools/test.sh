#!/bin/sh
# One command on a fresh machine: install what is missing, build everything
# (superbuild/: the DLLs and their Windows tests for x86 and x64, the native
# sanitizer tree) and run every test with CTest.
set -eu
with_tests=ON
. "$(dirname "$0")/common.sh"
cmake --build "$build" -j "$jobs"

# One wineserver per prefix for the whole run: every Wine start after the
# first is cheap. Start Wine's background services now, detached from our
# output: started by the first test they would inherit CTest's pipes and keep
# it waiting.
# Only a server this run started is stopped at its end: another checkout's
# run may share the prefix and still be using its server.
started32=0 started64=0
WINEPREFIX="$KV_WINEPREFIX" wineserver -p </dev/null >/dev/null 2>&1 && started32=1  # 2: already running
WINEPREFIX="$KV_WINEPREFIX64" wineserver -p </dev/null >/dev/null 2>&1 && started64=1
trap '[ "$started32" = 1 ] && { WINEPREFIX="$KV_WINEPREFIX" wineserver -k 2>/dev/null || true; }
      [ "$started64" = 1 ] && { WINEPREFIX="$KV_WINEPREFIX64" wineserver -k 2>/dev/null || true; }' EXIT
"$root/tools/wine-run" cmd /c exit </dev/null >/dev/null 2>&1 || true
"$root/tools/wine-run64" cmd /c exit </dev/null >/dev/null 2>&1 || true
# The first tests that load the test builds of the DLLs, started at once in
# a fresh server session, stalled together until their time limit now and
# then: one probe through the shipped DLLs (COM's services) and one host
# through the test builds go first, alone.
for arch in x86 x64; do
    run="$root/tools/wine-run"; [ "$arch" = x64 ] && run="$root/tools/wine-run64"
    "$run" "$build/$arch-hosts/bin/kvtool.exe" probe Scripting.Dictionary Count </dev/null >/dev/null 2>&1 || true
    (cd "$build/$arch-hosts/bin/checked" && "$run" ./kit_loadlibrary_host.exe </dev/null >/dev/null 2>&1) || true
done

# A Windows test that timed out (Wine's server stopped answering) runs once
# more; one that failed or crashed does not. Wine starts processes less
# reliably when many start at once: at most 4 Windows tests run together.
again="--repeat after-timeout:2"
wine_jobs=$((jobs < 4 ? jobs : 4))

status=0
echo "== native tests (ASan/UBSan)"
(cd "$build/native" && ctest --output-on-failure -j "$jobs") || status=1
echo "== Windows tests, x86 (Wine)"
(cd "$build/x86-hosts" && ctest --output-on-failure -j "$wine_jobs" $again) || status=1
echo "== Windows tests, x64 (64-bit Wine)"
(cd "$build/x64-hosts" && ctest --output-on-failure -j "$wine_jobs" $again) || status=1
exit $status
