# LLVM cross toolchain: 32-bit Windows, posix thread model: kvtool, the tests, the benchmarks and hosts of the package.
# The tree of cmake/mingw-i686.cmake, by clang and lld
# (cmake/llvm-mingw-common.cmake).
set(KV_TOOLCHAIN llvm)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
