# Where the project keeps its per-user state outside the tree (sourced by
# tools/wine-run, tools/setup.sh and tools/common.sh; not run). Each may be
# overridden from the environment, e.g. one Wine prefix per checkout.
KV_WINEPREFIX="${KV_WINEPREFIX:-$HOME/.cache/kavrolin/wineprefix}"
# The 64-bit prefix (WINEARCH=win64) that runs the x64 tree's tests; beside
# the 32-bit one unless named, so a checkout with a prefix of its own never
# shares (or stops) another checkout's 64-bit wineserver.
KV_WINEPREFIX64="${KV_WINEPREFIX64:-${KV_WINEPREFIX}64}"
# npm --prefix of the basE91 interoperability peer that set-up installs.
KV_NPM_PREFIX="${KV_NPM_PREFIX:-$HOME/.cache/kavrolin/npm}"
# The Free Pascal win32 compiler and win32/win64 run-time libraries that
# set-up builds (tools/fpc-cross.sh), one directory per FPC version.
KV_FPC_DIR="${KV_FPC_DIR:-$HOME/.cache/kavrolin/fpc}"
export KV_WINEPREFIX KV_WINEPREFIX64 KV_NPM_PREFIX KV_FPC_DIR
