# LLVM cross toolchain: 32-bit Windows, posix thread model: kvtool, the tests, the benchmarks and hosts of the package.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KV_MINGW_TRIPLET i686-w64-mingw32)
set(KV_MINGW_THREADS posix)
set(KV_TREE hosts)
set(KV_WINE_RUNNER wine-run)
include(${CMAKE_CURRENT_LIST_DIR}/llvm-mingw-common.cmake)
