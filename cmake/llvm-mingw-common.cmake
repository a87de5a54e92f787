# Shared body of the LLVM cross toolchains (cmake/llvm-mingw-*.cmake): each
# sets KV_TOOLCHAIN llvm and includes the GCC toolchain file of the same
# tree, which sets KV_MINGW_TRIPLET, KV_MINGW_THREADS, KV_TREE and
# KV_WINE_RUNNER, and whose cmake/mingw-common.cmake includes this file. Debian's clang 14 and
# lld for the mingw targets, with everything else the GCC toolchain of the
# same triplet and thread model has: the mingw-w64 headers and import
# libraries, and libstdc++ and libgcc from the GCC install
# (/usr/lib/gcc/<triplet>/<version>-<threads>, which clang's own search does
# not find: Debian names the directory after the thread model).
# These trees ship: the binaries carry CodeView debug information, one PDB
# each (cmake/reproducible.cmake, KV_TOOLCHAIN llvm).
set(CMAKE_SYSTEM_NAME Windows)
set(KV_TOOLCHAIN llvm)

file(GLOB kv_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${KV_MINGW_TRIPLET}/*-${KV_MINGW_THREADS})
list(SORT kv_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET kv_gcc_dirs 0 KV_MINGW_GCC_DIR)
if(NOT IS_DIRECTORY "${KV_MINGW_GCC_DIR}/include/c++")
  message(FATAL_ERROR "no ${KV_MINGW_TRIPLET} GCC with the ${KV_MINGW_THREADS} thread model under /usr/lib/gcc")
endif()

set(CMAKE_C_COMPILER   clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET   ${KV_MINGW_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${KV_MINGW_TRIPLET})
set(CMAKE_ASM_COMPILER_TARGET ${KV_MINGW_TRIPLET})
set(CMAKE_RC_COMPILER  ${KV_MINGW_TRIPLET}-windres)
# Archives of LLVM bitcode (the objects of an LTO link) need LLVM's archiver,
# and lld's output LLVM's objcopy; the binutils of the triplet for the rest,
# as in the GCC trees.
set(CMAKE_AR     /usr/bin/llvm-ar-14)
set(CMAKE_RANLIB /usr/bin/llvm-ranlib-14)
set(CMAKE_NM      /usr/bin/${KV_MINGW_TRIPLET}-nm)
set(CMAKE_OBJDUMP /usr/bin/${KV_MINGW_TRIPLET}-objdump)
set(CMAKE_OBJCOPY /usr/bin/llvm-objcopy-14)
set(CMAKE_DLLTOOL /usr/bin/${KV_MINGW_TRIPLET}-dlltool)

set(kv_cxx_headers "-nostdinc++ -isystem ${KV_MINGW_GCC_DIR}/include/c++")
string(APPEND kv_cxx_headers " -isystem ${KV_MINGW_GCC_DIR}/include/c++/${KV_MINGW_TRIPLET}")
string(APPEND kv_cxx_headers " -isystem ${KV_MINGW_GCC_DIR}/include/c++/backward")
set(CMAKE_CXX_FLAGS_INIT "${kv_cxx_headers}")
# -B: GCC's crtbegin.o and crtend.o, not mingw-w64's: on x86 libgcc's DWARF
# unwinder finds a module's frames only through the registration GCC's
# crtbegin makes (without it every C++ exception terminates).
set(kv_link "-fuse-ld=lld -B${KV_MINGW_GCC_DIR} -L${KV_MINGW_GCC_DIR} -Wno-unused-command-line-argument")
if(KV_MINGW_THREADS STREQUAL "posix")
  # GCC's posix model links winpthread by itself; clang only when asked.
  string(APPEND kv_link " -pthread")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${kv_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${kv_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${kv_link}")

set(CMAKE_FIND_ROOT_PATH /usr/${KV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/${KV_WINE_RUNNER})
