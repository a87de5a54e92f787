# Builds both packages a second time, the whole Windows build (superbuild/)
# from a copy of the sources in another directory, under another time zone and
# walked in another order, and compares every file it writes with the first
# build's; then looks for the paths of either build in every shipped file.
#   cmake -DROOT=<source tree> -DBINARY_DIR=<a build tree of the first build>
#         -DDIST=<the first build's dist dir> -DWORK=<scratch dir>
#         -DEPOCH=<SOURCE_DATE_EPOCH of the first build> -DSTRINGS=<strings>
#         -DJOBS=<n> -DTOOLCHAIN=<gcc or llvm, the first build's> -P reproducible_check.cmake
# The copy is the working tree as git sees it (tracked and untracked files,
# not the ignored build output), so uncommitted changes are compared too.
# Walk order: where /dev/shm is a tmpfs, which lists a directory newest
# first, the second build's sources and trees lie there and every file is
# made in sorted order, so every directory lists in reverse: a step that
# takes a directory's order instead of sorting gives other bytes.
cmake_minimum_required(VERSION 3.21)

set(scratch "${WORK}")
execute_process(COMMAND stat -f -c %T /dev/shm OUTPUT_VARIABLE fs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(fs STREQUAL "tmpfs")
  string(MD5 key "${BINARY_DIR}")
  set(scratch "/dev/shm/kavrolin-rebuild-${key}")
else()
  message(WARNING "/dev/shm is no tmpfs: the second build walks its directories in the disk's order")
endif()
set(source "${scratch}/another-source-tree")
set(build "${scratch}/another-build-tree")
set(dist "${scratch}/another-dist")
file(REMOVE_RECURSE "${WORK}" "${scratch}")
file(MAKE_DIRECTORY "${source}")

execute_process(COMMAND git -C "${ROOT}" ls-files --cached --others --exclude-standard
  OUTPUT_VARIABLE files RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${ROOT} is not a git checkout: cannot tell sources from build output")
endif()
string(REPLACE "\n" ";" files "${files}")
list(SORT files)
foreach(file IN LISTS files)
  if(file AND EXISTS "${ROOT}/${file}" AND NOT IS_DIRECTORY "${ROOT}/${file}")
    get_filename_component(dir "${source}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(COPY_FILE "${ROOT}/${file}" "${source}/${file}")
  endif()
endforeach()

# Another time zone than this one (POSIX rules: no zone database needed).
if("$ENV{TZ}" STREQUAL "KVT-14")
  set(zone KVT+11)
else()
  set(zone KVT-14)
endif()

function(run what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EPOCH} TZ=${zone} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
endfunction()
run("configuring the second build"
  ${CMAKE_COMMAND} -S "${source}/superbuild" -B "${build}" -DKV_WITH_TESTS=OFF -DKV_DIST_DIR=${dist}
  -DKV_TOOLCHAIN=${TOOLCHAIN})
run("the second build" ${CMAKE_COMMAND} --build "${build}" -j ${JOBS})

# Every file, byte for byte.
file(GLOB_RECURSE first LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
file(GLOB_RECURSE second LIST_DIRECTORIES false RELATIVE "${dist}" "${dist}/*")
list(SORT first)
list(SORT second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the builds wrote different files:\n  ${first}\nand\n  ${second}")
endif()
set(different "")
foreach(file IN LISTS first)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${DIST}/${file}" "${dist}/${file}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND different "${file}")
  endif()
endforeach()
if(different)
  message(FATAL_ERROR "the two builds differ in: ${different}")
endif()

# No build path in any shipped file: the dist files and the zips' members,
# as 8-bit and as UTF-16 strings.
set(unpacked "${scratch}/unpacked")
file(MAKE_DIRECTORY "${unpacked}")
file(GLOB zips "${dist}/*.zip")
foreach(zip IN LISTS zips)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${zip}" WORKING_DIRECTORY "${unpacked}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${zip}")
  endif()
endforeach()
file(GLOB_RECURSE shipped LIST_DIRECTORIES false "${dist}/*" "${unpacked}/*")
list(LENGTH shipped count)
set(found "")
foreach(file IN LISTS shipped)
  foreach(encoding s l)
    execute_process(COMMAND ${STRINGS} -a -e ${encoding} "${file}" OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${STRINGS} failed on ${file}")
    endif()
    foreach(path IN ITEMS "${ROOT}" "${BINARY_DIR}" "${WORK}" "${scratch}")
      string(FIND "${text}" "${path}" at)
      if(at GREATER -1)
        list(APPEND found "${file} holds ${path}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "build paths in shipped files:\n  ${found}")
endif()
list(LENGTH first compared)
message("${compared} files identical in both builds (TZ=${zone}); no build path in ${count} shipped files")
file(REMOVE_RECURSE "${WORK}" "${scratch}")
