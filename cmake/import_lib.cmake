# Writes the import libraries of one DLL, lib<Dll>.dll.a for mingw hosts and
# <Dll>.lib for MSVC hosts, and the decorated module-definition file both are
# made from. Run with cmake -P:
#   -DLIBRARY=KavrolinMisc -DEXPORTS=<src/frame/exports.tsv> -DINCLUDE=<dir of kavrolin.h>
#   -DCC=<cross C compiler> [-DCC_TARGET=<its --target, for clang>] -DNM=<nm> -DDLLTOOL=<dlltool>
#   -DLLVM_DLLTOOL=<llvm-dlltool> -DOUT=<output dir>
#   -DARCH=x86|x64 -DLLVM_MACHINE=<llvm-dlltool's -m for it>
#
# The DLLs export undecorated stdcall names, but a host compiled against
# kavrolin.h references Name@N (N = bytes of arguments). The names and their N
# are the export table's; the header must agree: a generated C file takes the
# address of every export of the DLL, and nm reports the symbols the compiler
# asked for, which must be the table's Name@N.
# dlltool --kill-at then maps each _Name@N to the undecorated export;
# llvm-dlltool -k writes the same mapping in MSVC's short import format
# (name type "undecorate").
#
# x64 has one calling convention and decorates nothing: there the names the
# header asks for are the exports themselves, and the same steps write the
# same files for the x64 machine.
cmake_minimum_required(VERSION 3.20)
# The DLL's rows of the table: name, DLLs, .def heading, result, parameters,
# x86 argument bytes (tab-separated; "Misc Reenter" names the DLLs).
string(REPLACE "Kavrolin" "" short_name "${LIBRARY}")
file(STRINGS "${EXPORTS}" rows REGEX "^KV")
set(names "")
foreach(row IN LISTS rows)
  string(REPLACE "\t" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 dlls)
  list(GET fields 5 bytes)
  if(" ${dlls} " MATCHES " ${short_name} ")
    list(APPEND names "${name}")
    set(bytes_${name} "${bytes}")
  endif()
endforeach()
if(NOT names)
  message(FATAL_ERROR "${EXPORTS}: no exports of ${LIBRARY}")
endif()

set(work "${OUT}/${LIBRARY}-refs")
file(MAKE_DIRECTORY "${work}")
set(source "#include <kavrolin.h>\n")
foreach(name IN LISTS names)
  string(APPEND source "void *ref_${name}(void) { return (void *)&${name}; }\n")
endforeach()
file(WRITE "${work}/refs.c" "${source}")

set(target_flag "")
if(CC_TARGET)
  set(target_flag "--target=${CC_TARGET}")
endif()
execute_process(
  COMMAND "${CC}" ${target_flag} -c -I "${INCLUDE}" -o "${work}/refs.o" "${work}/refs.c"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kavrolin.h does not declare every export of ${LIBRARY}")
endif()
execute_process(COMMAND "${NM}" -u "${work}/refs.o" OUTPUT_VARIABLE undefined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${work}/refs.o")
endif()

set(def_text "LIBRARY ${LIBRARY}.dll\nEXPORTS\n")
foreach(name IN LISTS names)
  if(ARCH STREQUAL "x64")
    set(symbol "${name}")
    set(wanted "U ${symbol}\n")
  else()
    set(symbol "${name}@${bytes_${name}}")
    set(wanted "U _${symbol}\n")
  endif()
  string(FIND "${undefined}" "${wanted}" at)
  if(at LESS 0)
    message(FATAL_ERROR "kavrolin.h does not declare ${name} as stdcall of ${bytes_${name}} argument bytes, "
                        "as the export table says")
  endif()
  string(APPEND def_text "    ${symbol}\n")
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
