# LLVM cross toolchain: 64-bit Windows, posix thread model: kvtool, the tests, the benchmarks and hosts of the package.
# The tree of cmake/mingw-x86_64.cmake, by clang and lld
# (cmake/llvm-mingw-common.cmake).
set(KV_TOOLCHAIN llvm)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-x86_64.cmake)
