# Shared body of the two cross toolchains (cmake/mingw-i686.cmake and
# cmake/mingw-x86_64.cmake), which set KV_MINGW_TRIPLET and KV_WINE_RUNNER
# and include this file. The same sources, .def files and version resources
# build both; only the compilers, the search root and the Wine that runs the
# tests differ.
set(CMAKE_SYSTEM_NAME Windows)

# Tests and tools use the mingw-w64 posix thread model (the win32 model has
# no std::mutex, which GoogleTest needs).
set(CMAKE_C_COMPILER   ${KV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${KV_MINGW_TRIPLET}-windres)
# The DLLs and their objects are compiled and linked with this driver, the
# win32 thread model: the posix model's run time links winpthread in
# statically (libgcc's unwinder and libstdc++'s exception pool use it), and
# each load of a DLL built so takes a TLS slot, two handles and ~19 KiB that
# its unload never gives back. The DLLs use no thread library. Unset, the
# DLLs use CMAKE_CXX_COMPILER.
set(KV_DLL_CXX_COMPILER ${KV_MINGW_TRIPLET}-g++-win32)

set(CMAKE_FIND_ROOT_PATH /usr/${KV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests and tools built here run under Wine, in the prefix the runner names.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/${KV_WINE_RUNNER})
