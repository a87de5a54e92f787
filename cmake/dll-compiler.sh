#!/bin/sh
# Compiler and linker launcher of the DLL targets: runs the DLL compiler in
# place of the tree's own, with the same arguments.
#   dll-compiler.sh <DLL compiler> <tree's compiler> <arguments...>
# A CMake tree has one C++ compiler; see KV_DLL_CXX_COMPILER in the toolchain.
compiler=$1
shift 2
exec "$compiler" "$@"
