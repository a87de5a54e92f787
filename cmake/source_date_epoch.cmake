# KV_SOURCE_DATE_EPOCH: the time every shipped file carries. The caller's
# SOURCE_DATE_EPOCH; else the one the Windows build (superbuild/) hands its
# trees, so that the DLLs, kvtool and the zips agree; else the time of the
# last commit.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KV_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
elseif(NOT DEFINED CACHE{KV_SOURCE_DATE_EPOCH})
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

