#!/bin/sh
# Long fuzzing runs that build on each other.
#
#   tools/fuzz.sh automation SECONDS
#       The automation fuzzer under Wine, x86 and x64 side by side, each for
#       SECONDS from a random first seed. Every failing seed is added to
#       fuzz/automation_regressions.txt, which the suite runs each time.
#   tools/fuzz.sh exif|base91|uncompress|pe_image SECONDS [JOBS]
#       That libFuzzer target (any fuzz/<name>_fuzz.cpp) for SECONDS with JOBS
#       workers (default 1), starting from its corpus in fuzz/corpus/<name>/;
#       afterwards the corpus is merged down to the inputs that add coverage
#       and written back there. Inputs that fail are kept in
#       fuzz/regressions/<name>/, which the suite's fuzz test runs too.
#
# Commit what a run adds to fuzz/: the next run, and the suite, start there.
set -eu
usage() {
    echo "usage: tools/fuzz.sh automation SECONDS | tools/fuzz.sh exif|base91|uncompress|pe_image SECONDS [JOBS]" >&2
    exit 2
}
[ $# -ge 2 ] || usage
target=$1
seconds=$2
jobs_wanted=${3:-1}
case "$seconds$jobs_wanted" in *[!0-9]*) usage ;; esac

with_tests=ON
. "$(dirname "$0")/common.sh"

if [ "$target" = automation ]; then
    [ $# -eq 2 ] || usage
    cmake --build "$build" -j "$jobs" >/dev/null
    kept="$root/fuzz/automation_regressions.txt"
    logs=$(mktemp -d)
    trap 'rm -rf "$logs"' EXIT
    # One architecture for SECONDS, from a random first seed. A crash ends the
    # program: its seed is noted and the run goes on after it.
    run_arch() {  # runner, tree, log
        end=$(( $(date +%s) + seconds ))
        first=$(od -An -N6 -tu8 /dev/urandom | tr -d ' ')
        while :; do
            left=$(( end - $(date +%s) ))
            [ "$left" -gt 0 ] || break
            (cd "$2/bin/checked" && "$root/tools/$1" ./automation_fuzz.exe --seconds "$left" --seeds "$first" 0) \
                >>"$3" 2>&1 </dev/null || true
            crashed=$(sed -n 's/.*during seed \([0-9]*\).*/\1/p' "$3" | tail -n 1)
            if [ -z "$crashed" ] || [ "$crashed" -lt "$first" ]; then break; fi
            first=$((crashed + 1))
        done
    }
    run_arch wine-run "$build/x86-hosts" "$logs/x86" &
    run_arch wine-run64 "$build/x64-hosts" "$logs/x64"
    wait
    for arch in x86 x64; do
        echo "== $arch"
        grep '^automation_fuzz:' "$logs/$arch" || true
        grep -E 'FAILED|Unhandled' "$logs/$arch" | head -n 20 || true
    done
    failed=$(cat "$logs/x86" "$logs/x64" |
        sed -n -e 's/^\[  FAILED  \] seed \([0-9]*\).*/\1/p' -e 's/.*during seed \([0-9]*\).*/\1/p' | sort -un)
    for seed in $failed; do
        grep -qx "$seed" "$kept" || echo "$seed" >>"$kept"
    done
    if [ -n "$failed" ]; then
        echo "failing seeds kept in fuzz/automation_regressions.txt:" $failed
        exit 1
    fi
    exit 0
fi

[ -f "$root/fuzz/${target}_fuzz.cpp" ] || usage
CC=clang CXX=clang++ cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKV_NPM_PREFIX="$KV_NPM_PREFIX" >/dev/null
cmake --build "$build/native" --target "${target}_fuzz" -j "$jobs" >/dev/null
fuzzer="$build/native/bin/${target}_fuzz"
corpus="$root/fuzz/corpus/$target"
kept="$root/fuzz/regressions/$target"
mkdir -p "$corpus" "$kept"
before=$(find "$kept" -type f | wc -l)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/new" "$work/merged"
set -- "$work/new" "$corpus"
[ -d "$build/native/fuzz/${target}_fuzz-seeds" ] && set -- "$@" "$build/native/fuzz/${target}_fuzz-seeds"
dict=""
[ -f "$root/fuzz/$target.dict" ] && dict="-dict=$root/fuzz/$target.dict"
parallel=""
[ "$jobs_wanted" -gt 1 ] && parallel="-fork=$jobs_wanted -ignore_crashes=1"
status=0
# shellcheck disable=SC2086
(cd "$work" && "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$kept/" \
    $dict $parallel "$@") >"$work/log" 2>&1 || status=$?
grep -E '^stat::|^#[0-9]+|ERROR|SUMMARY|INFO: exiting' "$work/log" | tail -n 8 || true
# The corpus from now on: the fewest inputs with the coverage of all of them.
"$fuzzer" -merge=1 "$work/merged" "$corpus" "$work/new" >"$work/merge.log" 2>&1
find "$corpus" -type f -delete
cp "$work/merged"/* "$corpus"/ 2>/dev/null || true
echo "corpus $corpus: $(find "$corpus" -type f | wc -l) inputs, $(du -sk "$corpus" | cut -f1) KiB"
after=$(find "$kept" -type f | wc -l)
if [ "$after" -ne "$before" ] || [ "$status" -ne 0 ]; then
    echo "failing inputs kept in fuzz/regressions/$target/ (exit status $status):"
    ls "$kept"
    exit 1
fi
rmdir "$kept" "$root/fuzz/regressions" 2>/dev/null || true  # only when empty
