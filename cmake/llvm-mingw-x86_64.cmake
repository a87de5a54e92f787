# LLVM cross toolchain: 64-bit Windows, posix thread model: kvtool, the tests, the benchmarks and hosts of the package.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KV_MINGW_TRIPLET x86_64-w64-mingw32)
set(KV_MINGW_THREADS posix)
set(KV_TREE hosts)
set(KV_WINE_RUNNER wine-run64)
include(${CMAKE_CURRENT_LIST_DIR}/llvm-mingw-common.cmake)
