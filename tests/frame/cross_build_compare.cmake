# Runs the answers program of the x86 and the x64 build, each under its own
# Wine, and compares their outputs line by line. Run with cmake -P:
#   -DX86_EXE=<x86 tree's cross_build_answers.exe> -DX86_RUN=<tools/wine-run>
#   -DX64_EXE=<this tree's cross_build_answers.exe> -DX64_RUN=<tools/wine-run64>
cmake_minimum_required(VERSION 3.20)

if(NOT EXISTS "${X86_EXE}")
  message(FATAL_ERROR "${X86_EXE} is missing: build the x86 tree first (tools/test.sh builds both)")
endif()

# The program always prints its answers: a run that printed nothing and
# exited 0 never ran (a loaded machine's Wine does that now and then), and is
# started again, twice at most.
function(answers arch exe runner out)
  get_filename_component(dir "${exe}" DIRECTORY)
  foreach(try 1 2 3)
    execute_process(COMMAND "${runner}" "${exe}" WORKING_DIRECTORY "${dir}"
                    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT text STREQUAL "" OR NOT errors STREQUAL "")
      break()
    endif()
  endforeach()
  if(NOT rc EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${arch} answers failed (${rc}):\n${text}\n${errors}")
  endif()
  string(REPLACE "\r" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

answers(x86 "${X86_EXE}" "${X86_RUN}" x86)
answers(x64 "${X64_EXE}" "${X64_RUN}" x64)

string(REPLACE ";" "," x86 "${x86}")
string(REPLACE ";" "," x64 "${x64}")
string(REPLACE "\n" ";" x86_lines "${x86}")
string(REPLACE "\n" ";" x64_lines "${x64}")
list(LENGTH x86_lines n86)
list(LENGTH x64_lines n64)
set(differences "")
set(count 0)
math(EXPR last "${n86} - 1")
foreach(i RANGE ${last})
  list(GET x86_lines ${i} a)
  if(i LESS n64)
    list(GET x64_lines ${i} b)
  else()
    set(b "(nothing)")
  endif()
  if(NOT a STREQUAL b)
    math(EXPR count "${count} + 1")
    if(count LESS_EQUAL 20)
      string(APPEND differences "  x86: ${a}\n  x64: ${b}\n")
    endif()
  endif()
endforeach()
if(NOT n86 EQUAL n64)
  string(APPEND differences "  x86 gave ${n86} lines, x64 ${n64}\n")
  math(EXPR count "${count} + 1")
endif()
if(count GREATER 0)
  message(FATAL_ERROR "the builds differ in ${count} answers:\n${differences}")
endif()
message(STATUS "${n86} answers, the same in both builds")
