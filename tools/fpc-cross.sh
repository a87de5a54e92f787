#!/bin/sh
# Builds what Debian's Free Pascal lacks for the bindings' Windows programs,
# from its own sources (fpc-source), into KV_FPC_DIR (tools/env.sh):
#   bin/ppcross386          the i386 compiler (Debian ships the x86_64 one only)
#   units/i386-win32/       the RTL for win32
#   units/x86_64-win64/     the RTL for win64
# FPC links Windows programs itself, so nothing else is needed. About 15 s,
# once: a finished directory is kept, and a new FPC version builds beside it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"

version=$(ppcx64 -iV)
src=/usr/share/fpcsrc/$version
out="$KV_FPC_DIR/$version"
[ -f "$out/done" ] && exit 0
echo "setup: building the Free Pascal win32 and win64 run-time libraries into $out"

work=$(mktemp -d "${TMPDIR:-/tmp}/kv-fpc.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$src/compiler" "$src/rtl" "$work/"
host_units="/usr/lib/x86_64-linux-gnu/fpc/$version/units/x86_64-linux"

# The compiler's message tables, which the source package leaves out.
mkdir -p "$work/tools" "$work/new/bin"
ppcx64 -n -Fu"$host_units/rtl" -Fu"$host_units/*" -FE"$work/tools" "$work/compiler/utils/msg2inc.pp" >/dev/null
(cd "$work/compiler" && "$work/tools/msg2inc" "/usr/lib/x86_64-linux-gnu/fpc/$version/msg/errore.msg" msg msg >/dev/null)

mkdir -p "$work/compiler/units"
(cd "$work/compiler" && ppcx64 -n -Fu"$host_units/rtl" -Ur -Xs -O2 -dRELEASE -di386 -dGDB -dBROWSERLOG \
    -Fux86 -Fui386 -Fii386 -Fusystems -Fiinclude -FUunits -o"$work/new/bin/ppcross386" pp.pas >/dev/null)

# The RTL of one target: the system unit first, then the units that the
# language modes load by themselves, then the rest (buildrtl uses them all).
rtl() {  # compiler, target, cpu, its sysinit unit
    dir="$work/new/units/$3-$2"
    mkdir -p "$dir"
    includes="-Fi../inc -Fi../$3 -Fi../x86 -Fi../win -Fi../win/wininc -Fi../objpas -Fi../objpas/sysutils
              -Fi../objpas/classes -Fu../inc -Fu../$3 -Fu../x86 -Fu../objpas -Fu../win -Fu../common"
    # shellcheck disable=SC2086
    (cd "$work/rtl/$2" &&
        "$1" -n -T"$2" -P"$3" -Ur -Xs -O2 $includes -FE"$dir" -Fu"$dir" -Us -Sg system.pp >/dev/null &&
        for unit in ../objpas/objpas.pp ../inc/uuchar.pp ../inc/iso7185.pp ../inc/extpas.pp \
                    ../inc/macpas.pp "$4" ../inc/fpintres.pp buildrtl.pp; do
            "$1" -n -T"$2" -P"$3" -Ur -Xs -O2 $includes -FE"$dir" -Fu"$dir" "$unit" >/dev/null
        done)
}
rtl "$work/new/bin/ppcross386" win32 i386 sysinitpas.pp
rtl ppcx64 win64 x86_64 sysinit.pp

touch "$work/new/done"
mkdir -p "$KV_FPC_DIR"
rm -rf "$out"
mv "$work/new" "$out"
