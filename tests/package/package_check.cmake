# Unpacks one architecture's package zip and checks what a host developer
# finds in it:
#   cmake -DZIP=<zip> -DSYMBOLS_ZIP=<its symbols zip> -DNAME=<top directory>
#         -DWORK=<scratch dir> -DARCH=x86|x64
#         -DDIST=<the directory with the zips and their SHA256SUMS> -P package_check.cmake
#  - exactly the files the package should hold (x86 adds the decorated .def
#    files, whose exports match the plain ones; x64 decorates no names);
#  - SHA256SUMS inside the package names every other file in it, and the
#    SHA256SUMS beside the zips names both zips and every file in them, each
#    with its sum, once;
#  - the notices say, for each binary, only what its link map holds: zlib in
#    KavrolinMisc.dll alone, the GCC and mingw-w64 run times in every
#    binary, winpthreads in kvtool.exe (posix thread model) but never in the
#    DLLs (win32 thread model).
cmake_minimum_required(VERSION 3.21)
set(expected
  README.md CHANGELOG.md LICENSE THIRD-PARTY-NOTICES.txt SHA256SUMS docs/API.md include/kavrolin.h
  lib/cmake/Kavrolin/KavrolinConfig.cmake lib/cmake/Kavrolin/KavrolinConfigVersion.cmake
  lib/cmake/Kavrolin/KavrolinTargets.cmake lib/cmake/Kavrolin/KavrolinTargets-release.cmake
  bin/KavrolinMisc.dll bin/KavrolinReenter.dll bin/kvtool.exe
  lib/libKavrolinMisc.dll.a lib/libKavrolinReenter.dll.a lib/KavrolinMisc.lib lib/KavrolinReenter.lib
  lib/KavrolinMisc.def lib/KavrolinReenter.def
  lib/pkgconfig/kavrolin-misc.pc lib/pkgconfig/kavrolin-reenter.pc
  bindings/README.md bindings/exports.tsv bindings/csharp/Kavrolin.cs bindings/pascal/Kavrolin.pas
  bindings/pascal/KavrolinReenter.pas bindings/vba/Kavrolin.bas bindings/vba/KavrolinReenter.bas
  bindings/python/kavrolin.py)
if(ARCH STREQUAL "x86")
  list(APPEND expected lib/KavrolinMisc.decorated.def lib/KavrolinReenter.decorated.def)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${ZIP}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
set(package "${WORK}/${NAME}")

file(GLOB_RECURSE found RELATIVE "${package}" "${WORK}/*")
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds\n  ${found}\nexpected\n  ${expected}")
endif()

if(ARCH STREQUAL "x86")
  foreach(dll KavrolinMisc KavrolinReenter)
    file(STRINGS "${package}/lib/${dll}.def" plain REGEX "^[ \t]+KV")
    file(STRINGS "${package}/lib/${dll}.decorated.def" decorated REGEX "^[ \t]+KV")
    list(TRANSFORM plain STRIP)
    list(TRANSFORM decorated STRIP)
    list(TRANSFORM decorated REPLACE "@[0-9]+$" "")
    if(NOT plain STREQUAL decorated OR NOT plain)
      message(FATAL_ERROR "${dll}.decorated.def does not match ${dll}.def")
    endif()
  endforeach()
endif()

# sum_names(<sums file> <out>): the names a SHA256SUMS file lists, sorted;
# fails on a name listed twice.
function(sum_names file out)
  file(STRINGS "${file}" lines)
  list(TRANSFORM lines REPLACE "^[0-9a-f]+  " "")
  set(unique ${lines})
  list(REMOVE_DUPLICATES unique)
  if(NOT unique STREQUAL lines)
    message(FATAL_ERROR "${file} lists a file twice")
  endif()
  list(SORT lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${package}" "${package}/*")
list(REMOVE_ITEM files SHA256SUMS)
list(SORT files)
sum_names("${package}/SHA256SUMS" listed)
if(NOT listed STREQUAL files)
  message(FATAL_ERROR "${NAME}/SHA256SUMS lists\n  ${listed}\nthe package holds\n  ${files}")
endif()

# Beside the zips: each zip, and every file in it by its path in the zip.
sum_names("${DIST}/SHA256SUMS" dist_listed)  # fails on a name listed twice
file(STRINGS "${DIST}/SHA256SUMS" dist_lines)
foreach(zip IN ITEMS "${ZIP}" "${SYMBOLS_ZIP}")
  get_filename_component(zip_name "${zip}" NAME)
  set(members_dir "${WORK}-members/${zip_name}")
  file(REMOVE_RECURSE "${members_dir}")
  file(MAKE_DIRECTORY "${members_dir}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}" WORKING_DIRECTORY "${members_dir}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${zip}")
  endif()
  file(GLOB_RECURSE members RELATIVE "${members_dir}" "${members_dir}/*")
  file(SHA256 "${zip}" sum)
  if(NOT "${sum}  ${zip_name}" IN_LIST dist_lines)
    message(FATAL_ERROR "${DIST}/SHA256SUMS has no right sum of ${zip_name}")
  endif()
  foreach(name IN LISTS members)
    file(SHA256 "${members_dir}/${name}" sum)
    if(NOT "${sum}  ${name}" IN_LIST dist_lines)
      message(FATAL_ERROR "${DIST}/SHA256SUMS has no right sum of ${name} (from ${zip_name})")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK}-members")

# The notices: "What each binary contains" lists each binary, indented by
# two, with its components below it, indented by six.
file(STRINGS "${package}/THIRD-PARTY-NOTICES.txt" notices)
set(binary "")
set(contents "")
set(in_list FALSE)
foreach(line IN LISTS notices)
  if(line STREQUAL "What each binary contains:")
    set(in_list TRUE)
  elseif(in_list AND line MATCHES "^  ([^ ].*)$")
    set(binary "${CMAKE_MATCH_1}")
    list(APPEND contents "${binary}")
  elseif(in_list AND binary AND line MATCHES "^      ([^ ].*)$")
    string(REGEX REPLACE " [0-9][0-9.]*(, [0-9.]+)*$" "" component "${CMAKE_MATCH_1}")
    list(APPEND contents "${binary}: ${component}")
  elseif(in_list AND line MATCHES "^The files linked")
    break()
  endif()
endforeach()
set(want
  bin/KavrolinMisc.dll "bin/KavrolinMisc.dll: zlib"
  "bin/KavrolinMisc.dll: mingw-w64 runtime" "bin/KavrolinMisc.dll: GCC run-time libraries"
  bin/KavrolinReenter.dll
  "bin/KavrolinReenter.dll: mingw-w64 runtime" "bin/KavrolinReenter.dll: GCC run-time libraries"
  bin/kvtool.exe
  "bin/kvtool.exe: mingw-w64 runtime" "bin/kvtool.exe: winpthreads" "bin/kvtool.exe: GCC run-time libraries")
if(NOT contents STREQUAL want)
  list(JOIN contents "\n  " contents)
  list(JOIN want "\n  " want)
  message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt says the binaries contain\n  ${contents}\nexpected\n  ${want}")
endif()
file(REMOVE_RECURSE "${WORK}")
