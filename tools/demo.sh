#!/bin/sh
# Shows every family of exports at work, through kvtool on the sample files:
# the DLLs and their versions, a JPEG's orientation, a text through basE91
# and zlib and back, a property probe on a scripting object, and the byte
# utilities.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$(cd "${KV_DIST_DIR:-$root/dist}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrolin-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$root/samples/photo-rotated.jpg" "$root/samples/hello.txt" "$work/"
# Plain file names from the working directory: no Unix-to-Windows path mapping.
cd "$work"
kvtool() { "$root/tools/wine-run" "$dist/kvtool.exe" "$@"; }
same() {
    if ! cmp -s "$1" "$2"; then
        echo "demo: $2 differs from $1" >&2
        return 1
    fi
    echo "   $2 is identical to $1"
}

echo "== kvtool info: both DLLs, their version resources and exports"
kvtool info
echo "== kvtool orientation photo-rotated.jpg (6: rotate 90 degrees clockwise to view)"
kvtool orientation photo-rotated.jpg
echo "== kvtool base91 encode hello.txt"
kvtool base91 encode hello.txt hello.b91
cat hello.b91
echo
kvtool base91 decode hello.b91 hello.b91.txt
same hello.txt hello.b91.txt
echo "== kvtool compress hello.txt hello.z; kvtool uncompress hello.z hello.z.txt"
kvtool compress hello.txt hello.z
echo "   $(wc -c <hello.txt) bytes -> $(wc -c <hello.z) bytes"
kvtool uncompress hello.z hello.z.txt
same hello.txt hello.z.txt
echo "== kvtool probe Scripting.Dictionary Count CompareMode Add"
echo "   (Add is a method, not a property: exit status 1 is the expected answer)"
kvtool probe Scripting.Dictionary Count CompareMode Add || test $? -eq 1
echo "== kvtool increment 255 0x41; kvtool decrement 0 (one byte each, no carry)"
kvtool increment 255 0x41
kvtool decrement 0
if [ -f "$dist/x64/kvtool.exe" ]; then
    echo "== the x64 build (dist/x64, under 64-bit Wine) gives the same answers"
    kvtool64() { "$root/tools/wine-run64" "$dist/x64/kvtool.exe" "$@"; }
    kvtool64 orientation photo-rotated.jpg
    kvtool64 base91 encode hello.txt hello64.b91
    same hello.b91 hello64.b91
    kvtool64 compress hello.txt hello64.z
    same hello.z hello64.z
fi
echo "== done: every family of exports answered"
