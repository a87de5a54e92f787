# LLVM cross toolchain: 64-bit Windows, win32 thread model: the DLLs.
# The tree of cmake/mingw-x86_64-win32.cmake, by clang and lld
# (cmake/llvm-mingw-common.cmake).
set(KV_TOOLCHAIN llvm)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-x86_64-win32.cmake)
