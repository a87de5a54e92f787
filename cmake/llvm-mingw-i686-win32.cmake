# LLVM cross toolchain: 32-bit Windows, win32 thread model: the DLLs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KV_MINGW_TRIPLET i686-w64-mingw32)
set(KV_MINGW_THREADS win32)
set(KV_TREE dlls)
set(KV_WINE_RUNNER wine-run)
include(${CMAKE_CURRENT_LIST_DIR}/llvm-mingw-common.cmake)
