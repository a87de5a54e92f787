# Writes the import libraries of one DLL, lib<Dll>.dll.a for mingw hosts and
# <Dll>.lib for MSVC hosts, and the decorated module-definition file both are
# made from. Run with cmake -P:
#   -DLIBRARY=KavrolinMisc -DDEF=<the DLL's .def> -DINCLUDE=<dir of kavrolin.h>
#   -DCC=<cross C compiler> -DNM=<nm> -DDLLTOOL=<dlltool>
#   -DLLVM_DLLTOOL=<llvm-dlltool> -DOUT=<output dir>
#   -DARCH=x86|x64 -DLLVM_MACHINE=<llvm-dlltool's -m for it>
#
# The DLLs export undecorated stdcall names, but a host compiled against
# kavrolin.h references Name@N (N = bytes of arguments). The decorations are
# taken from the header itself: a generated C file takes the address of every
# name the .def exports, and nm reports the symbols the compiler asked for.
# dlltool --kill-at then maps each _Name@N to the undecorated export;
# llvm-dlltool -k writes the same mapping in MSVC's short import format
# (name type "undecorate").
#
# x64 has one calling convention and decorates nothing: there the names the
# header asks for are the exports themselves, and the same steps write the
# same files for the x64 machine.
cmake_minimum_required(VERSION 3.20)
if(ARCH STREQUAL "x64")
  set(symbol_prefix "")
  set(symbol_suffix "")
else()
  set(symbol_prefix "_")
  set(symbol_suffix "@[0-9]+")
endif()

file(STRINGS "${DEF}" lines)
set(names "")
set(in_exports FALSE)
foreach(line IN LISTS lines)
  string(REGEX REPLACE ";.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "EXPORTS")
    set(in_exports TRUE)
  elseif(in_exports AND line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    list(APPEND names "${line}")
  endif()
endforeach()
if(NOT names)
  message(FATAL_ERROR "${DEF}: no exports")
endif()

set(work "${OUT}/${LIBRARY}-refs")
file(MAKE_DIRECTORY "${work}")
set(source "#include <kavrolin.h>\n")
foreach(name IN LISTS names)
  string(APPEND source "void *ref_${name}(void) { return (void *)&${name}; }\n")
endforeach()
file(WRITE "${work}/refs.c" "${source}")

execute_process(
  COMMAND "${CC}" -c -I "${INCLUDE}" -o "${work}/refs.o" "${work}/refs.c"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kavrolin.h does not declare every export of ${DEF}")
endif()
execute_process(COMMAND "${NM}" -u "${work}/refs.o" OUTPUT_VARIABLE undefined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${work}/refs.o")
endif()

set(def_text "LIBRARY ${LIBRARY}.dll\nEXPORTS\n")
foreach(name IN LISTS names)
  if(NOT undefined MATCHES "U ${symbol_prefix}(${name}${symbol_suffix})\n")
    message(FATAL_ERROR "kavrolin.h does not declare ${name} as stdcall")
  endif()
  string(APPEND def_text "    ${CMAKE_MATCH_1}\n")
endforeach()
file(WRITE "${OUT}/${LIBRARY}.decorated.def" "${def_text}")

# Reproducible: dlltool names its members and symbols after the temp prefix
# and the output path, so both are given without the build directory, and
# the archive carries no times or owners.
execute_process(
  COMMAND "${DLLTOOL}" --deterministic-libraries --temp-prefix "${LIBRARY}_" --kill-at
          --input-def "${LIBRARY}.decorated.def" --dllname "${LIBRARY}.dll"
          --output-lib "lib${LIBRARY}.dll.a"
  WORKING_DIRECTORY "${OUT}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dlltool failed for ${LIBRARY}")
endif()
execute_process(
  COMMAND "${LLVM_DLLTOOL}" -m ${LLVM_MACHINE} -k -d "${LIBRARY}.decorated.def" -D "${LIBRARY}.dll"
          -l "${LIBRARY}.lib"
  WORKING_DIRECTORY "${OUT}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "llvm-dlltool failed for ${LIBRARY}")
endif()
