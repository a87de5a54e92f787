# LLVM cross toolchain: 32-bit Windows, win32 thread model: the DLLs.
# The tree of cmake/mingw-i686-win32.cmake, by clang and lld
# (cmake/llvm-mingw-common.cmake).
set(KV_TOOLCHAIN llvm)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686-win32.cmake)
