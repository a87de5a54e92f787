# The package as its users get it: only the unpacked zips, in a fresh
# directory. One case per run:
#   cmake -DCASE=<case> -DZIP=<package zip> -DSYMBOLS_ZIP=<symbols zip>
#         -DNAME=<top directory> -DVERSION=<package version> -DOTHER_ZIP=<the other architecture's package zip>
#         -DOTHER_NAME=<its top directory> -DWORK=<scratch dir> -DROOT=<source tree>
#         -DTOOLCHAIN=<mingw toolchain file of this architecture> -DRUN=<wine-run>
#         -DCC=<mingw gcc> -DCXX=<mingw g++> -DOBJDUMP=<objdump> -P consumer_check.cmake
# Cases:
#   unpack       (fixture) both zips into WORK; the package's own SHA256SUMS hold
#   cmake        find_package(Kavrolin 3.10 CONFIG REQUIRED), both targets, built and run
#   version      another major version or a later minor one is refused, naming
#                the version found; an earlier minor one (x.0, x.10) is not
#   other_arch   the other architecture's package is refused at find_package,
#                by CMake's own check, naming its pointer size
#   pkgconfig    a host built with `pkg-config --cflags --libs kavrolin-misc`, run
#   loadlibrary  a LoadLibraryW host as C89 and as C++98, -pedantic -Werror, run
#   symbols      each binary names its .debug file, which has our functions and lines;
#                with -DKV_TOOLCHAIN=llvm its PDB instead (tests/package/pdb_check.py:
#                -DPDBUTIL, -DREADOBJ, -DBUILD_PATHS=<path>|<path>...: the GUID and
#                age it names, the symbol store, every export's symbols and lines,
#                no build path)
#   hardening    dynamic base, NX, high-entropy VA on x64, no writable code
#                (tests/package/hardening_check.py)
#   stack_alignment  (x86) no aligned vector access to the stack in a function
#                that does not align its own (tools/stack_alignment.py; -DNM,
#                -DPYTHON)
#   msvc_doc     docs/API.md's MSVC-ABI host and its commands, exactly as written there
#                (-DCLANG=<clang> -DLLD_LINK=<lld-link>), built and run
set(package "${WORK}/${NAME}")
set(host_source "${ROOT}/tests/c_host/host.c")

function(run what)
  cmake_parse_arguments(ARG "" "DIR;EXPECT" "" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${WORK}")
  endif()
  execute_process(COMMAND ${ARG_UNPARSED_ARGUMENTS} WORKING_DIRECTORY "${ARG_DIR}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR (ARG_EXPECT AND NOT out MATCHES "${ARG_EXPECT}"))
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# A host program under Wine must say that its checks passed: a crash may
# still exit 0 there.
function(run_host exe)
  get_filename_component(dir "${exe}" DIRECTORY)
  run("${exe}" ${RUN} "${exe}" DIR "${dir}" EXPECT "all checks passed")
endfunction()

# fenced_block(<text> <opening fence>): what follows the fence up to the next ```.
macro(fenced_block text fence)
  string(FIND "${${text}}" "${fence}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "docs/API.md has no block ${fence}...```")
  endif()
  string(LENGTH "${fence}" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${${text}}" ${at} -1 ${text})
  string(FIND "${${text}}" "```" end)
  string(SUBSTRING "${${text}}" 0 ${end} found)
  string(SUBSTRING "${${text}}" ${end} -1 ${text})
endmacro()

if(CASE STREQUAL "unpack")
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
  foreach(zip IN ITEMS "${ZIP}" "${SYMBOLS_ZIP}")
    run("unpacking ${zip}" ${CMAKE_COMMAND} -E tar xf "${zip}")
  endforeach()
  file(STRINGS "${package}/SHA256SUMS" sums)
  if(NOT sums)
    message(FATAL_ERROR "${NAME}/SHA256SUMS is empty")
  endif()
  foreach(line IN LISTS sums)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      message(FATAL_ERROR "SHA256SUMS: not a sum line: ${line}")
    endif()
    file(SHA256 "${package}/${CMAKE_MATCH_2}" actual)
    if(NOT actual STREQUAL CMAKE_MATCH_1)
      message(FATAL_ERROR "SHA256SUMS: ${CMAKE_MATCH_2} does not match its sum")
    endif()
  endforeach()

elseif(CASE STREQUAL "cmake" OR CASE STREQUAL "version" OR CASE STREQUAL "other_arch")
  # configure(<suffix> <package prefix> <wanted version> <result variable>)
  function(configure suffix prefix version result)
    set(build "${WORK}/consumer-${CASE}-${suffix}")
    file(REMOVE_RECURSE "${build}")
    execute_process(COMMAND ${CMAKE_COMMAND} -S "${ROOT}/tests/package/consumer" -B "${build}"
        -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix} -DKV_HOST_SOURCE=${host_source}
        -DKV_TEST_INCLUDE=${ROOT}/tests -DKV_CASES_INCLUDE=${GENERATED} -DKV_WANT_VERSION=${version}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(${result} "${rc}" PARENT_SCOPE)
    set(output "${out}" PARENT_SCOPE)
  endfunction()
  if(CASE STREQUAL "cmake")
    configure(build "${package}" 3.10 rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "configuring the CMake consumer failed:\n${output}")
    endif()
    set(build "${WORK}/consumer-cmake-build")
    run("building the CMake consumer" ${CMAKE_COMMAND} --build "${build}")
    run_host("${build}/consumer_Misc.exe")
    run_host("${build}/consumer_Reenter.exe")
  elseif(CASE STREQUAL "version")
    string(REPLACE "." ";" parts "${VERSION}")
    list(GET parts 0 major)
    list(GET parts 1 minor)
    math(EXPR below "${major} - 1")
    math(EXPR above "${major} + 1")
    math(EXPR next_minor "${minor} + 1")
    string(REPLACE "." "\\." version_found "${VERSION}")
    # wanted version | accepted (3.10: the API of this package began there)
    foreach(row IN ITEMS "${below}|NO" "${above}|NO" "${major}.${next_minor}|NO" "${major}.0|YES" "3.10|YES")
      string(REPLACE "|" ";" row "${row}")
      list(GET row 0 version)
      list(GET row 1 accepted)
      configure(${version} "${package}" ${version} rc)
      if(accepted AND NOT rc EQUAL 0)
        message(FATAL_ERROR "find_package(Kavrolin ${version}) was refused:\n${output}")
      elseif(NOT accepted AND (rc EQUAL 0 OR NOT output MATCHES "version: ${version_found}"))
        message(FATAL_ERROR "find_package(Kavrolin ${version}) was not refused with the version found:\n${output}")
      endif()
    endforeach()
  else()
    # The other architecture's package, unpacked alone: this toolchain is
    # refused before any target is made, in CMake's words.
    set(other "${WORK}/other-arch")
    file(REMOVE_RECURSE "${other}")
    file(MAKE_DIRECTORY "${other}")
    run("unpacking ${OTHER_ZIP}" ${CMAKE_COMMAND} -E tar xf "${OTHER_ZIP}" DIR "${other}")
    if(OTHER_NAME MATCHES "x64$")
      set(bits 64)
    else()
      set(bits 32)
    endif()
    configure(refused "${other}/${OTHER_NAME}" 3.10 rc)
    string(REPLACE "." "\\." version_found "${VERSION}")
    if(rc EQUAL 0 OR NOT output MATCHES "version: ${version_found} \\(${bits}bit\\)")
      message(FATAL_ERROR "the ${bits}-bit package was not refused at find_package:\n${output}")
    endif()
  endif()

elseif(CASE STREQUAL "pkgconfig")
  set(build "${WORK}/consumer-pkgconfig")
  file(REMOVE_RECURSE "${build}")
  file(MAKE_DIRECTORY "${build}")
  # Only the package's .pc files: no system directory.
  run("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${package}/lib/pkgconfig PKG_CONFIG_LIBDIR=
      pkg-config --cflags --libs kavrolin-misc)
  string(STRIP "${output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("building the pkg-config host" ${CC} -std=c99 -Wall -Wextra -pedantic -Werror -DKV_HOST_CODECS
      -I "${ROOT}/tests" -I "${GENERATED}" "${host_source}" ${flags} -lole32 -loleaut32 -luuid -static -o "${build}/host.exe")
  file(COPY "${package}/bin/KavrolinMisc.dll" DESTINATION "${build}")
  run_host("${build}/host.exe")

elseif(CASE STREQUAL "loadlibrary")
  set(build "${WORK}/consumer-loadlibrary")
  file(REMOVE_RECURSE "${build}")
  file(MAKE_DIRECTORY "${build}")
  file(COPY "${package}/bin/KavrolinMisc.dll" "${package}/bin/KavrolinReenter.dll" DESTINATION "${build}")
  set(source "${ROOT}/tests/c_host/loadlibrary_host.c")
  set(warnings -Wall -Wextra -pedantic -Werror -I "${package}/include" -I "${ROOT}/tests" -I "${GENERATED}")
  run("the C89 LoadLibraryW host" ${CC} -x c -std=c89 ${warnings} "${source}" -static -lole32
      -o "${build}/host_c89.exe")
  run("the C++98 LoadLibraryW host" ${CXX} -x c++ -std=c++98 ${warnings} "${source}" -static -lole32
      -o "${build}/host_cxx98.exe")
  run_host("${build}/host_c89.exe")
  run_host("${build}/host_cxx98.exe")

elseif(CASE STREQUAL "symbols" AND KV_TOOLCHAIN STREQUAL "llvm")
  string(REPLACE "|" ";" BUILD_PATHS "${BUILD_PATHS}")
  run("the PDBs" ${PYTHON} "${ROOT}/tests/package/pdb_check.py" ${PDBUTIL} ${READOBJ} "${package}" "${package}"
      ${BUILD_PATHS})
  message(STATUS "${output}")

elseif(CASE STREQUAL "symbols")
  # Stripped binaries, each naming its own debug file; in the debug file a
  # function of ours by name, and its source file in the line table.
  foreach(entry IN ITEMS "KavrolinMisc.dll|KVbasE91Encode|base91_exports.cpp"
                         "KavrolinReenter.dll|KVJpegOrientationW|exif"
                         "kvtool.exe|wmain|main.cpp")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 binary)
    list(GET entry 1 function)
    list(GET entry 2 source_file)
    run("${binary} sections" ${OBJDUMP} -h "${package}/bin/${binary}")
    if(output MATCHES "\\.debug_info" OR NOT output MATCHES "\\.gnu_debuglink")
      message(FATAL_ERROR "${binary} is not stripped, or names no debug file:\n${output}")
    endif()
    file(STRINGS "${package}/bin/${binary}" link REGEX "^${binary}\\.debug$")
    if(NOT link)
      message(FATAL_ERROR "${binary}'s .gnu_debuglink does not name ${binary}.debug")
    endif()
    set(debug "${package}/bin/${binary}.debug")
    if(NOT EXISTS "${debug}")
      message(FATAL_ERROR "the symbols zip has no bin/${binary}.debug")
    endif()
    run("${binary}.debug names" ${OBJDUMP} --dwarf=info "${debug}" EXPECT "DW_AT_name[^\n]*: ${function}\n")
    run("${binary}.debug lines" ${OBJDUMP} --dwarf=decodedline "${debug}" EXPECT "${source_file}")
  endforeach()

elseif(CASE STREQUAL "stack_alignment")
  set(pairs "")
  set(reader "")
  foreach(binary IN ITEMS KavrolinMisc.dll KavrolinReenter.dll kvtool.exe)
    if(KV_TOOLCHAIN STREQUAL "llvm")
      get_filename_component(base "${binary}" NAME_WE)
      list(APPEND pairs "${package}/bin/${binary}" "${package}/bin/${base}.pdb")
      set(reader --pdbutil ${PDBUTIL})
    else()
      list(APPEND pairs "${package}/bin/${binary}" "${package}/bin/${binary}.debug")
    endif()
  endforeach()
  run("the stack alignment scan" ${PYTHON} "${ROOT}/tools/stack_alignment.py" ${reader} ${OBJDUMP} ${NM} ${pairs})
  message(STATUS "${output}")

elseif(CASE STREQUAL "hardening")
  run("the PE header check" ${PYTHON} "${ROOT}/tests/package/hardening_check.py" "${package}")
  message(STATUS "${output}")

elseif(CASE STREQUAL "msvc_doc")
  # The guide's source block (it begins "/* host.c") and the shell block after
  # it, run by sh in a fresh directory beside the unpacked package, with the
  # guide's `clang` and `lld-link` on PATH.
  set(build "${WORK}/consumer-msvc-doc")
  file(REMOVE_RECURSE "${build}")
  file(MAKE_DIRECTORY "${build}/tools")
  file(READ "${package}/docs/API.md" guide)
  fenced_block(guide "```c\n/* host.c")
  file(WRITE "${build}/host.c" "/* host.c${found}")
  fenced_block(guide "```sh\n")
  set(commands "${found}")
  file(CREATE_LINK "${package}" "${build}/${NAME}" SYMBOLIC)
  file(CREATE_LINK "${CLANG}" "${build}/tools/clang" SYMBOLIC)
  file(CREATE_LINK "${LLD_LINK}" "${build}/tools/lld-link" SYMBOLIC)
  # `wine` is the project's runner (its prefix, quiet); a wrapper on PATH
  # would find itself again when the runner calls wine.
  string(REGEX REPLACE "(^|\n)wine " "\\1\"${RUN}\" " commands "${commands}")
  file(WRITE "${build}/commands.sh" "${commands}")  # a file: CMake would split the text at ";"
  # The guide's host answers by its exit status alone and prints nothing:
  # the runner may not take silence for a start that never happened here.
  run("docs/API.md's MSVC-ABI commands" ${CMAKE_COMMAND} -E env "PATH=${build}/tools:$ENV{PATH}"
      KV_WINE_RUN_EXPECT_OUTPUT=0 sh -e commands.sh DIR "${build}")
  if(NOT output MATCHES "(^|\n)0\n?$")
    message(FATAL_ERROR "docs/API.md's MSVC-ABI host did not exit with 0:\n${output}")
  endif()

else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()
