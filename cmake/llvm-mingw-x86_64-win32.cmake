# LLVM cross toolchain: 64-bit Windows, win32 thread model: the DLLs.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KV_MINGW_TRIPLET x86_64-w64-mingw32)
set(KV_MINGW_THREADS win32)
set(KV_TREE dlls)
set(KV_WINE_RUNNER wine-run64)
include(${CMAKE_CURRENT_LIST_DIR}/llvm-mingw-common.cmake)
