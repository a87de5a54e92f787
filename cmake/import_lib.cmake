# Writes the import libraries of one DLL, lib<Dll>.dll.a for mingw hosts and
# <Dll>.lib for MSVC hosts, and the decorated module-definition file both are
# made from. Run with cmake -P:
#   -DLIBRARY=KavrolinMisc -DDEF=<the DLL's .def> -DINCLUDE=<dir of kavrolin.h>
#   -DCC=<cross C compiler> -DNM=<nm> -DDLLTOOL=<dlltool>
#   -DLLVM_DLLTOOL=<llvm-dlltool> -DOUT=<output dir>
#
# The DLLs export undecorated stdcall names, but a host compiled against
# kavrolin.h references Name@N (N = bytes of arguments). The decorations are
# taken from the header itself: a generated C file takes the address of every
# name the .def exports, and nm reports the symbols the compiler asked for.
# dlltool --kill-at then maps each _Name@N to the undecorated export;
# llvm-dlltool -k writes the same mapping in MSVC's short import format
# (name type "undecorate").
cmake_minimum_required(VERSION 3.20)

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
  if(NOT undefined MATCHES "U _(${name}@[0-9]+)\n")
    message(FATAL_ERROR "kavrolin.h does not declare ${name} as stdcall")
  endif()
  string(APPEND def_text "    ${CMAKE_MATCH_1}\n")
endforeach()
file(WRITE "${OUT}/${LIBRARY}.decorated.def" "${def_text}")

execute_process(
  COMMAND "${DLLTOOL}" --kill-at --input-def "${OUT}/${LIBRARY}.decorated.def"
          --dllname "${LIBRARY}.dll" --output-lib "${OUT}/lib${LIBRARY}.dll.a"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dlltool failed for ${LIBRARY}")
endif()
execute_process(
  COMMAND "${LLVM_DLLTOOL}" -m i386 -k -d "${OUT}/${LIBRARY}.decorated.def" -D "${LIBRARY}.dll"
          -l "${OUT}/${LIBRARY}.lib"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "llvm-dlltool failed for ${LIBRARY}")
endif()
