# Shared body of the cross toolchains, which set KV_MINGW_TRIPLET,
# KV_MINGW_THREADS, KV_TREE (the kind of tree: dlls or hosts; the top-level
# CMakeLists reads it, and a tree without a toolchain file is native) and
# KV_WINE_RUNNER, and include this file. One compiler per tree, named by its
# thread model:
#  - win32 (cmake/mingw-i686-win32.cmake, cmake/mingw-x86_64-win32.cmake):
#    the DLLs. The posix model's run time links winpthread in statically
#    (libgcc's unwinder and libstdc++'s exception pool use it), and each load
#    of a DLL built so takes a TLS slot, two handles and ~19 KiB that its
#    unload never gives back. The DLLs use no thread library.
#  - posix (cmake/mingw-i686.cmake, cmake/mingw-x86_64.cmake): kvtool, the
#    tests and the benchmarks (the win32 model has no std::mutex, which
#    GoogleTest needs), and hosts of the package.
# The same sources, .def files and version resources build both
# architectures; only the compilers, the search root and the Wine that runs
# the tests differ.
# The LLVM toolchain files (cmake/llvm-mingw-*.cmake) name the same trees
# with KV_TOOLCHAIN llvm: clang and lld build them instead.
if(KV_TOOLCHAIN STREQUAL "llvm")
  include(${CMAKE_CURRENT_LIST_DIR}/llvm-mingw-common.cmake)
  return()
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(KV_TOOLCHAIN gcc)

set(CMAKE_C_COMPILER   ${KV_MINGW_TRIPLET}-gcc-${KV_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${KV_MINGW_TRIPLET}-g++-${KV_MINGW_THREADS})
set(CMAKE_RC_COMPILER  ${KV_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Programs built here run under Wine, in the prefix the runner names.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/${KV_WINE_RUNNER})
