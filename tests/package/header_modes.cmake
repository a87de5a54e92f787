# Compiles header_modes.c against kavrolin.h in every language mode a host may
# use, with every warning an error, for the three compilers hosts build with:
#   cmake -DSOURCE=<header_modes.c> -DINCLUDE=<dir of kavrolin.h>
#         -DGCC=<mingw gcc> -DGXX=<mingw g++> -DCLANG=<clang>
#         -DMINGW_TARGET=<i686-w64-mingw32...> -DMSVC_TARGET=<i686-pc-windows-msvc...> -P header_modes.cmake
# All modes run; the failures are listed together at the end.
set(flags -Wall -Wextra -pedantic -Werror -fsyntax-only -I "${INCLUDE}")
set(c_modes c89 c99 c11 c17)
set(cxx_modes c++98 c++03 c++11 c++17 c++20)
# name | C compiler command | C++ compiler command (";"-separated, "," joins)
set(compilers
  "mingw gcc|${GCC}|${GXX}"
  "clang (${MINGW_TARGET})|${CLANG},--target=${MINGW_TARGET}|${CLANG},--target=${MINGW_TARGET}"
  "clang (${MSVC_TARGET})|${CLANG},--target=${MSVC_TARGET},-ffreestanding|${CLANG},--target=${MSVC_TARGET},-ffreestanding")

set(failed "")
set(count 0)
foreach(entry IN LISTS compilers)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 c_command)
  list(GET fields 2 cxx_command)
  string(REPLACE "," ";" c_command "${c_command}")
  string(REPLACE "," ";" cxx_command "${cxx_command}")
  foreach(lang C CXX)
    if(lang STREQUAL "C")
      set(command ${c_command})
      set(modes ${c_modes})
      set(language -x c)
    else()
      set(command ${cxx_command})
      set(modes ${cxx_modes})
      set(language -x c++)
    endif()
    foreach(mode IN LISTS modes)
      execute_process(COMMAND ${command} ${language} -std=${mode} ${flags} "${SOURCE}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
      math(EXPR count "${count} + 1")
      if(NOT rc EQUAL 0)
        list(APPEND failed "${name} -std=${mode}")
        message("---- ${name} -std=${mode}:\n${out}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failed)
  list(JOIN failed "\n  " failed)
  message(FATAL_ERROR "kavrolin.h does not compile cleanly as:\n  ${failed}")
endif()
message("kavrolin.h compiles cleanly in all ${count} modes")
