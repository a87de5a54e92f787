# Cross toolchain: 32-bit Windows. Tests and tools use the mingw-w64 posix
# thread model (the win32 model has no std::mutex, which GoogleTest needs);
# the DLLs use the win32 model (KV_DLL_CXX_COMPILER).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER   i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  i686-w64-mingw32-windres)
# The DLLs and their objects are compiled and linked with this driver: the
# posix model's run time links winpthread in statically (libgcc's unwinder
# and libstdc++'s exception pool use it), and each load of a DLL built so
# takes a TLS slot, two handles and ~19 KiB that its unload never gives back.
# The DLLs use no thread library. Other toolchains name their own driver
# (x86_64-w64-mingw32-g++-win32); unset, the DLLs use CMAKE_CXX_COMPILER.
set(KV_DLL_CXX_COMPILER i686-w64-mingw32-g++-win32)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests and tools built here run under Wine; tools/wine-run sets up the prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
