# Packages one architecture afresh and checks what a host developer finds:
#   cmake -DNAME=<top directory> -DARCH=x86|x64 -DSTAGE=<installed package>
#         -DSYMBOLS=<installed symbols> -DMAPS=<dir>,<dir> -DEPOCH=<seconds>
#         -DVERSION=<x.y.z> -DFLAT=<flat copies' folder in dist, relative: "" or x64>
#         -DDIST=<the build's dist dir> -DWORK=<scratch dir> -DCC=<mingw gcc>
#         -DPYTHON=<python3> -DROOT=<source tree> -P package_check.cmake
# The package step (packaging/package.cmake) runs on a copy of the installed
# stage, without its notices and sums, into an empty folder: what is checked
# is what one run writes, never what an earlier build left in dist/. Its
# zips must then be the bytes of the build's own in DIST.
#  - the folder holds the zips, the wheel, SHA256SUMS and the flat copies
#    (binaries, header, import libraries, .def files), each the package's
#    file; the zips and the wheel are the bytes of the build's own;
#  - exactly the files the package should hold (x86 adds the decorated .def
#    files, whose exports match the plain ones; x64 decorates no names);
#  - every zip entry unpacks as a file with mode 644;
#  - SHA256SUMS inside the package names every other file in it, and the
#    SHA256SUMS beside the zips (the fresh one and the build's) names both
#    zips and every file in them, and the wheel, each with its sum, once;
#  - the notices say, for each binary, only what its link map holds: zlib in
#    KavrolinMisc.dll alone, the GCC and mingw-w64 run times in every
#    binary, winpthreads in kvtool.exe (posix thread model) but never in the
#    DLLs (win32 thread model); and each component's version, the one the
#    toolchain's headers give where they give one; the GPL text the GCC
#    notice refers to is there in full, no path of the build machine.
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
# The flat copies, by their path in the package.
set(flat_expected
  bin/KavrolinMisc.dll bin/KavrolinReenter.dll bin/kvtool.exe include/kavrolin.h
  lib/libKavrolinMisc.dll.a lib/libKavrolinReenter.dll.a lib/KavrolinMisc.lib lib/KavrolinReenter.lib
  lib/KavrolinMisc.def lib/KavrolinReenter.def)
if(ARCH STREQUAL "x86")
  list(APPEND expected lib/KavrolinMisc.decorated.def lib/KavrolinReenter.decorated.def)
  list(APPEND flat_expected lib/KavrolinMisc.decorated.def lib/KavrolinReenter.decorated.def)
endif()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# expect_files(<dir> <list> <what>): the files under dir, by relative path,
# are exactly the list.
function(expect_files dir want what)
  file(GLOB_RECURSE found RELATIVE "${dir}" "${dir}/*")
  list(SORT found)
  list(SORT want)
  if(NOT found STREQUAL want)
    message(FATAL_ERROR "${what}\n  ${found}\nexpected\n  ${want}")
  endif()
endfunction()

# The package step into an empty folder, as superbuild/ runs it.
set(fresh "${WORK}/dist")
set(stage "${WORK}/stage/${NAME}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${fresh}" "${stage}")
file(COPY "${STAGE}/" DESTINATION "${stage}")
file(REMOVE "${stage}/THIRD-PARTY-NOTICES.txt" "${stage}/SHA256SUMS")
if(FLAT)
  set(flat "${fresh}/${FLAT}")
else()
  set(flat "${fresh}")
endif()
run("the package step" ${CMAKE_COMMAND} -DSTEP=package -DNAME=${NAME} -DARCH=${ARCH} -DSTAGE=${stage} -DSYMBOLS=${SYMBOLS}
    -DMAPS=${MAPS} -DEPOCH=${EPOCH} -DVERSION=${VERSION} -DDIST=${fresh} -DFLAT=${flat}
    -DPYTHON=${PYTHON} -DROOT=${ROOT} -P ${ROOT}/packaging/package.cmake)
if(ARCH STREQUAL "x64")
  set(WHEEL kavrolin-${VERSION}-py3-none-win_amd64.whl)
else()
  set(WHEEL kavrolin-${VERSION}-py3-none-win32.whl)
endif()
run("the sums step" ${CMAKE_COMMAND} -DSTEP=sums -DDIST=${fresh} -DZIPS=${NAME}.zip,${NAME}-symbols.zip
    -DWHOLE=${WHEEL} -DPYTHON=${PYTHON} -DROOT=${ROOT} -P ${ROOT}/packaging/package.cmake)
set(ZIP "${fresh}/${NAME}.zip")
set(SYMBOLS_ZIP "${fresh}/${NAME}-symbols.zip")

set(written_expected ${NAME}.zip ${NAME}-symbols.zip ${WHEEL} SHA256SUMS)
foreach(file IN LISTS flat_expected)
  get_filename_component(base "${file}" NAME)
  if(FLAT)
    set(base "${FLAT}/${base}")
  endif()
  list(APPEND written_expected "${base}")
endforeach()
expect_files("${fresh}" "${written_expected}" "the package step wrote")
foreach(zip IN ITEMS "${ZIP}" "${SYMBOLS_ZIP}" "${fresh}/${WHEEL}")
  get_filename_component(zip_name "${zip}" NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${zip}" "${DIST}/${zip_name}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${DIST}/${zip_name} is not what the package step makes of the installed stage "
      "(${zip}): build the whole Windows build again (cmake --build build)")
  endif()
endforeach()
run("zip entry modes" ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/zip_modes.py "${ZIP}" "${SYMBOLS_ZIP}" "${fresh}/${WHEEL}")

# unpack(<zip> <dir>): the zip's files into a fresh dir.
function(unpack zip dir)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}" WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${zip}")
  endif()
endfunction()

set(unpacked "${WORK}/unpacked")
unpack("${ZIP}" "${unpacked}")
get_filename_component(zip_name "${ZIP}" NAME)
set(members_of_${zip_name} "${unpacked}")
get_filename_component(zip_name "${SYMBOLS_ZIP}" NAME)
set(members_of_${zip_name} "${WORK}/unpacked-symbols")
unpack("${SYMBOLS_ZIP}" "${members_of_${zip_name}}")
set(package "${unpacked}/${NAME}")

expect_files("${package}" "${expected}" "${ZIP} holds")
file(GLOB unpacked_tops RELATIVE "${unpacked}" "${unpacked}/*")
if(NOT unpacked_tops STREQUAL NAME)
  message(FATAL_ERROR "${ZIP} holds ${unpacked_tops}, not ${NAME}/ alone")
endif()
foreach(file IN LISTS flat_expected)
  get_filename_component(base "${file}" NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${flat}/${base}" "${package}/${file}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the flat copy ${base} is not the package's ${file}")
  endif()
endforeach()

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

# Beside the zips, in the fresh folder and in the build's: each zip, and
# every file in it by its path in the zip; the wheel as a whole.
foreach(sums IN ITEMS "${fresh}/SHA256SUMS" "${DIST}/SHA256SUMS")
  sum_names("${sums}" dist_listed)  # fails on a name listed twice
  file(STRINGS "${sums}" dist_lines)
  file(SHA256 "${fresh}/${WHEEL}" sum)
  if(NOT "${sum}  ${WHEEL}" IN_LIST dist_lines)
    message(FATAL_ERROR "${sums} has no right sum of ${WHEEL}")
  endif()
  foreach(zip IN ITEMS "${ZIP}" "${SYMBOLS_ZIP}")
    get_filename_component(zip_name "${zip}" NAME)
    set(members_dir "${members_of_${zip_name}}")  # each zip unpacked once, above
    file(GLOB_RECURSE members RELATIVE "${members_dir}" "${members_dir}/*")
    file(SHA256 "${zip}" sum)
    if(NOT "${sum}  ${zip_name}" IN_LIST dist_lines)
      message(FATAL_ERROR "${sums} has no right sum of ${zip_name}")
    endif()
    foreach(name IN LISTS members)
      file(SHA256 "${members_dir}/${name}" sum)
      if(NOT "${sum}  ${name}" IN_LIST dist_lines)
        message(FATAL_ERROR "${sums} has no right sum of ${name} (from ${zip_name})")
      endif()
    endforeach()
  endforeach()
endforeach()

# The notices: "What each binary contains" lists each binary, indented by
# two, with its components below it, indented by six, each with its
# version ("zlib 1.2.13"); each component's own heading ("zlib 1.2.13:
# compression library") gives the same.
file(STRINGS "${package}/THIRD-PARTY-NOTICES.txt" notices)
set(binary "")
set(contents "")
set(components "")
set(in_list FALSE)
set(version_pattern "[0-9]+(\\.[0-9]+)+(, [0-9]+(\\.[0-9]+)+)*")
foreach(line IN LISTS notices)
  if(line STREQUAL "What each binary contains:")
    set(in_list TRUE)
  elseif(in_list AND line MATCHES "^  ([^ ].*)$")
    set(binary "${CMAKE_MATCH_1}")
    list(APPEND contents "${binary}")
  elseif(in_list AND binary AND line MATCHES "^      ([^ ].*)$")
    set(component "${CMAKE_MATCH_1}")
    if(component MATCHES "^(.*) (${version_pattern})$")
      set(component "${CMAKE_MATCH_1}")
      set(version "${CMAKE_MATCH_2}")
      string(MAKE_C_IDENTIFIER "${component}" key)
      if(DEFINED version_${key} AND NOT version_${key} STREQUAL version)
        message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt gives ${component} as ${version_${key}} and as ${version}")
      endif()
      set(version_${key} "${version}")
      list(APPEND components "${component}")
    else()
      set(component "${component} (no version)")
    endif()
    list(APPEND contents "${binary}: ${component}")
  elseif(in_list AND line MATCHES "^The files linked")
    set(in_list FALSE)
  elseif(line MATCHES "^([^ ].*) (${version_pattern}): ")
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" key)
    set(heading_${key} "${CMAKE_MATCH_2}")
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

# The versions the toolchain states itself: zlib's and mingw-w64's headers
# exactly; GCC only its major version (Debian's mingw-w64 compilers report
# their minor and patch levels as 0); winpthreads none of its own.
file(WRITE "${WORK}/versions.c" "#include <zlib.h>\n#include <_mingw_mac.h>\n"
  "kv_zlib ZLIB_VERSION\n"
  "kv_mingw __MINGW64_VERSION_MAJOR __MINGW64_VERSION_MINOR __MINGW64_VERSION_BUGFIX\n"
  "kv_gcc __GNUC__\n")
run("the toolchain's versions" ${CC} -E -P "${WORK}/versions.c")
string(REGEX MATCH "kv_zlib \"([0-9.]+)\"" _ "${output}")
set(zlib "${CMAKE_MATCH_1}")
string(REGEX MATCH "kv_mingw ([0-9]+) ([0-9]+) ([0-9]+)" _ "${output}")
set(mingw "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
string(REGEX MATCH "kv_gcc ([0-9]+)" _ "${output}")
set(gcc_major "${CMAKE_MATCH_1}")
if(NOT zlib OR NOT gcc_major OR mingw STREQUAL "..")
  message(FATAL_ERROR "no versions from ${CC}'s headers:\n${output}")
endif()
list(REMOVE_DUPLICATES components)
foreach(component IN LISTS components)
  string(MAKE_C_IDENTIFIER "${component}" key)
  if(component STREQUAL "zlib")
    set(pattern "^${zlib}$")
  elseif(component STREQUAL "mingw-w64 runtime")
    set(pattern "^${mingw}$")
  elseif(component STREQUAL "GCC run-time libraries")
    set(pattern "^${gcc_major}\\.[0-9.]+$")
  else()
    set(pattern "^${version_pattern}$")
  endif()
  if(NOT version_${key} MATCHES "${pattern}")
    message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt gives ${component} ${version_${key}}; the toolchain says ${pattern}")
  endif()
  if(NOT heading_${key} STREQUAL version_${key})
    message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt heads the notice of ${component} with "
      "\"${heading_${key}}\", not its version ${version_${key}}")
  endif()
endforeach()
# The GPL that the GCC run-time library exception refers to is in the
# notices themselves: a path on the build machine means nothing to a user.
file(READ "${package}/THIRD-PARTY-NOTICES.txt" notices_text)
foreach(needed IN ITEMS "GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007"
                        "END OF TERMS AND CONDITIONS" "https://www.gnu.org/licenses/gpl-3.0.html")
  string(FIND "${notices_text}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt lacks \"${needed}\" of the GPL the GCC notice refers to")
  endif()
endforeach()
if(notices_text MATCHES "/usr/share|Debian GNU/Linux systems")
  message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt points at a file of the build machine: ${CMAKE_MATCH_0}")
endif()
file(REMOVE_RECURSE "${WORK}")
