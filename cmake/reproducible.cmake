# Reproducible cross builds: two builds of one commit, in any two directories
# and at any two times, give the same bytes.
#  - Time: every link and every objcopy runs with SOURCE_DATE_EPOCH, from which
#    GNU ld and objcopy take the PE timestamps (and so the checksums); the zips
#    take their entry times from it too. Unless the caller sets it, it is the
#    time of the last commit (KV_SOURCE_DATE_EPOCH).
#  - Paths: compile-time paths are rewritten to fixed ones (debug information,
#    __FILE__), the source tree to /usr/src/kavrolin and the build tree to
#    /usr/src/kavrolin/build. The build tree's option comes last: GCC applies
#    the last matching map, and the build tree usually lies inside the sources.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KV_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C "${KV_ROOT}" log -1 --format=%ct
    OUTPUT_VARIABLE KV_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE kv_git_rc ERROR_QUIET)
  if(NOT kv_git_rc EQUAL 0 OR NOT KV_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    # Not a git checkout: a fixed time, the earliest a zip entry can carry.
    set(KV_SOURCE_DATE_EPOCH 315532800)
    message(STATUS "No git history: SOURCE_DATE_EPOCH ${KV_SOURCE_DATE_EPOCH} (set it to override)")
  endif()
endif()
if(NOT KV_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${KV_SOURCE_DATE_EPOCH}'")
endif()

set(KV_WITH_EPOCH ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KV_SOURCE_DATE_EPOCH})
set(CMAKE_C_LINKER_LAUNCHER ${KV_WITH_EPOCH})
set(CMAKE_CXX_LINKER_LAUNCHER ${KV_WITH_EPOCH})

add_compile_options(
  $<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${KV_ROOT}=/usr/src/kavrolin>
  $<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=/usr/src/kavrolin/build>)
