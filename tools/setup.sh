#!/bin/sh
# Installs what the build and the tests need on Debian (as root), the basE91
# interoperability peer from the npm registry, and makes the Wine prefix.
# Idempotent: when everything is there it only checks.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"

# One read of the list (a failed read stops the script; no pipeline can hide it).
packages=$(sed -e 's/#.*//' "$here/packages.txt")
# Machines that bring their own Node.js bring npm with it; Debian's Node.js
# needs its npm package.
if ! command -v npm >/dev/null 2>&1; then
    packages="$packages npm"
fi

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
    foreign=$(dpkg --print-foreign-architectures)
    case " $(echo $foreign) " in
        *" i386 "*) ;;
        *) dpkg --add-architecture i386 ;;
    esac
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# The basE91 interoperability test compares against this package.
peer=node-base91
peer_version=0.3.4
installed=$(node -p "require('$KV_NPM_PREFIX/node_modules/$peer/package.json').version" 2>/dev/null || true)
if [ "$installed" != "$peer_version" ]; then
    echo "setup: installing $peer@$peer_version into $KV_NPM_PREFIX"
    mkdir -p "$KV_NPM_PREFIX"
    npm install --prefix "$KV_NPM_PREFIX" --no-audit --no-fund --no-save --loglevel=error "$peer@$peer_version"
fi

# The bindings' Pascal programs: the cross compiler and run-time libraries.
"$here/fpc-cross.sh"

# One prefix for each architecture: 32-bit for build/x86-hosts, 64-bit for build/x64-hosts.
make_prefix() {  # prefix, runner
    if [ ! -f "$1/system.reg" ]; then
        echo "setup: creating the Wine prefix $1"
        mkdir -p "$1"
        "$here/$2" wineboot -i >/dev/null 2>&1 || true
        WINEPREFIX="$1" wineserver -w || true
    fi
}
make_prefix "$KV_WINEPREFIX" wine-run
make_prefix "$KV_WINEPREFIX64" wine-run64
