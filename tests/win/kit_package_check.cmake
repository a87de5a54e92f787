# Unpacks the kit's zip and checks that a host developer finds everything:
#   cmake -DZIP=<zip> -DNAME=<top directory> -DWORK=<scratch dir>
#         -DARCHS=<x86 or x86,x64: the builds the zip holds> -P kit_package_check.cmake
# x86 sits in bin/ and lib/, x64 in x64/bin/ and x64/lib/ (with no decorated
# .def files: x64 decorates no names).
set(expected
  README.md CHANGELOG.md LICENSE THIRD-PARTY-NOTICES.txt SHA256SUMS docs/API.md include/kavrolin.h
  lib/cmake/Kavrolin/KavrolinConfig.cmake lib/cmake/Kavrolin/KavrolinConfigVersion.cmake)
string(REPLACE "," ";" ARCHS "${ARCHS}")
foreach(arch IN LISTS ARCHS)
  set(arch_files
    bin/KavrolinMisc.dll bin/KavrolinReenter.dll bin/kvtool.exe
    lib/libKavrolinMisc.dll.a lib/libKavrolinReenter.dll.a lib/KavrolinMisc.lib lib/KavrolinReenter.lib
    lib/KavrolinMisc.def lib/KavrolinReenter.def
    lib/pkgconfig/kavrolin-misc.pc lib/pkgconfig/kavrolin-reenter.pc)
  if(arch STREQUAL "x64")
    list(TRANSFORM arch_files PREPEND "x64/")
  else()
    list(APPEND arch_files lib/KavrolinMisc.decorated.def lib/KavrolinReenter.decorated.def)
  endif()
  list(APPEND expected ${arch_files})
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${ZIP}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()

file(GLOB_RECURSE found RELATIVE "${WORK}/${NAME}" "${WORK}/*")
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds\n  ${found}\nexpected\n  ${expected}")
endif()

# Every export of a DLL's own .def appears decorated, in the same order.
foreach(dll KavrolinMisc KavrolinReenter)
  file(STRINGS "${WORK}/${NAME}/lib/${dll}.def" plain REGEX "^[ \t]+KV")
  file(STRINGS "${WORK}/${NAME}/lib/${dll}.decorated.def" decorated REGEX "^[ \t]+KV")
  list(TRANSFORM plain STRIP)
  list(TRANSFORM decorated STRIP)
  list(TRANSFORM decorated REPLACE "@[0-9]+$" "")
  if(NOT plain STREQUAL decorated OR NOT plain)
    message(FATAL_ERROR "${dll}.decorated.def does not match ${dll}.def")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
