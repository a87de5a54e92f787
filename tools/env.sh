# Where the project keeps its per-user state outside the tree (sourced by
# tools/wine-run, tools/setup.sh and tools/common.sh; not run). Each may be
# overridden from the environment, e.g. one Wine prefix per checkout.
KV_WINEPREFIX="${KV_WINEPREFIX:-$HOME/.cache/kavrolin/wineprefix}"
# npm --prefix of the basE91 interoperability peer that set-up installs.
KV_NPM_PREFIX="${KV_NPM_PREFIX:-$HOME/.cache/kavrolin/npm}"
export KV_WINEPREFIX KV_NPM_PREFIX
