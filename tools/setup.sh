#!/bin/sh
# Installs what the build and the tests need on Debian (as root) and makes the
# Wine prefix. Idempotent: when everything is there it only checks.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

packages=$(grep -v '^#' "$here/packages.txt" | grep -v '^[[:space:]]*$')

missing=""
for p in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done

if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# The basE91 interoperability test installs a package with npm. Machines that
# bring their own Node.js bring npm with it; Debian's Node.js needs its npm.
if ! command -v npm >/dev/null 2>&1; then
    echo "setup: installing npm"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm >/dev/null
fi

prefix="${KV_WINEPREFIX:-$HOME/.cache/kavrolin/wineprefix}"
if [ ! -f "$prefix/system.reg" ]; then
    echo "setup: creating the Wine prefix $prefix"
    mkdir -p "$prefix"
    "$here/wine-run" wineboot -i >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" wineserver -w || true
fi
