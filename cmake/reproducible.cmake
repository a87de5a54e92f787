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
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
set(KV_WITH_EPOCH ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KV_SOURCE_DATE_EPOCH})
set(CMAKE_C_LINKER_LAUNCHER ${KV_WITH_EPOCH})
set(CMAKE_CXX_LINKER_LAUNCHER ${KV_WITH_EPOCH})

add_compile_options(
  $<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${KV_ROOT}=/usr/src/kavrolin>
  $<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=/usr/src/kavrolin/build>)

# kv_shipped_binary(target): a binary of the package. Linked with a map (the
# notices name what it holds), then its debug information goes into
# <file>.debug beside it (the symbols zip) and it is stripped, naming that
# file in .gnu_debuglink.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/maps)
function(kv_shipped_binary target)
  target_link_options(${target} PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/maps/${target}.map)
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${KV_WITH_EPOCH} ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${KV_WITH_EPOCH} ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    VERBATIM)
endfunction()
