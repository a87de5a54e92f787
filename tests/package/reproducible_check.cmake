# Builds the kit a second time, from a copy of the sources in another
# directory, and compares every file it writes with the first build's; then
# looks for the paths of either build in every shipped file.
#   cmake -DROOT=<source tree> -DBINARY_DIR=<its build tree> -DDIST=<its dist dir>
#         -DWORK=<scratch dir> -DEPOCH=<SOURCE_DATE_EPOCH of the first build>
#         -DSTRINGS=<strings> -DJOBS=<n> -DTOOLCHAIN_NAME=<file in cmake/>
#         [-DX64_KIT_DIR=<the x64 tree's kit, taken into the x86 package>] -P reproducible_check.cmake
# The copy is the working tree as git sees it (tracked and untracked files,
# not the ignored build output), so uncommitted changes are compared too.
cmake_minimum_required(VERSION 3.21)

set(source "${WORK}/another-source-tree")
set(build "${WORK}/another-build-tree")
set(dist "${WORK}/another-dist")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${source}")

execute_process(COMMAND git -C "${ROOT}" ls-files --cached --others --exclude-standard
  OUTPUT_VARIABLE files RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${ROOT} is not a git checkout: cannot tell sources from build output")
endif()
string(REPLACE "\n" ";" files "${files}")
foreach(file IN LISTS files)
  if(file AND EXISTS "${ROOT}/${file}" AND NOT IS_DIRECTORY "${ROOT}/${file}")
    get_filename_component(dir "${source}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(COPY_FILE "${ROOT}/${file}" "${source}/${file}")
  endif()
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
endfunction()
run("configuring the second build"
  ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EPOCH}
  ${CMAKE_COMMAND} -S "${source}" -B "${build}" -DCMAKE_TOOLCHAIN_FILE=${source}/cmake/${TOOLCHAIN_NAME}
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKV_DIST_DIR=${dist} -DKV_X64_KIT_DIR=${X64_KIT_DIR})
run("the second build" ${CMAKE_COMMAND} --build "${build}" --target kv_package -j ${JOBS})

# Every file, byte for byte. The dist directory is flat; a directory in it
# is another tree's (x64/).
file(GLOB first LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
file(GLOB second LIST_DIRECTORIES false RELATIVE "${dist}" "${dist}/*")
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
set(unpacked "${WORK}/unpacked")
file(MAKE_DIRECTORY "${unpacked}")
file(GLOB zips "${dist}/*.zip")
foreach(zip IN LISTS zips)
  run("unpacking ${zip}" ${CMAKE_COMMAND} -E tar xf "${zip}" WORKING_DIRECTORY "${unpacked}")
endforeach()
file(GLOB shipped LIST_DIRECTORIES false "${dist}/*")
file(GLOB_RECURSE unpacked_files "${unpacked}/*")
list(APPEND shipped ${unpacked_files})
list(LENGTH shipped count)
set(found "")
foreach(file IN LISTS shipped)
  foreach(encoding s l)
    execute_process(COMMAND ${STRINGS} -a -e ${encoding} "${file}" OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${STRINGS} failed on ${file}")
    endif()
    foreach(path IN ITEMS "${ROOT}" "${BINARY_DIR}" "${WORK}")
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
message("${compared} files identical in both builds; no build path in ${count} shipped files")
file(REMOVE_RECURSE "${WORK}")
