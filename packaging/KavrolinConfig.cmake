# CMake package configuration of the Kavrolin DLLs (lib/cmake/Kavrolin/ in the
# package). Relocatable: every path is found from this file's own place.
#
#   find_package(Kavrolin 3.10 CONFIG REQUIRED)      # or COMPONENTS Misc Reenter
#   target_link_libraries(host PRIVATE Kavrolin::Misc)
#
# Imported targets, one per DLL: Kavrolin::Misc (KavrolinMisc.dll) and
# Kavrolin::Reenter (KavrolinReenter.dll). Each carries the DLL
# (IMPORTED_LOCATION, so $<TARGET_RUNTIME_DLLS:host> copies it), the import
# library that suits the consuming toolchain (<Dll>.lib for MSVC and
# clang-cl, lib<Dll>.dll.a for mingw) and the include directory.
#
# The two import libraries define the same names: a host links one of the
# targets, or loads both DLLs at run time with LoadLibraryW.
#
# A 32-bit consumer uses bin/ and lib/; a 64-bit consumer uses x64/bin/
# and x64/lib/ where the package holds them (KavrolinConfigVersion.cmake
# refuses an architecture the package lacks).

get_filename_component(_kv_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_kv_arch_prefix "${_kv_prefix}/x64")
else()
  set(_kv_arch_prefix "${_kv_prefix}")
endif()

if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
  set(_kv_implib_prefix "")
  set(_kv_implib_suffix ".lib")
else()
  set(_kv_implib_prefix "lib")
  set(_kv_implib_suffix ".dll.a")
endif()

foreach(_kv_dll IN ITEMS Misc Reenter)
  if(NOT TARGET Kavrolin::${_kv_dll})
    add_library(Kavrolin::${_kv_dll} SHARED IMPORTED)
    set_target_properties(Kavrolin::${_kv_dll} PROPERTIES
      IMPORTED_LOCATION "${_kv_arch_prefix}/bin/Kavrolin${_kv_dll}.dll"
      IMPORTED_IMPLIB "${_kv_arch_prefix}/lib/${_kv_implib_prefix}Kavrolin${_kv_dll}${_kv_implib_suffix}"
      INTERFACE_INCLUDE_DIRECTORIES "${_kv_prefix}/include")
  endif()
  set(Kavrolin_${_kv_dll}_FOUND TRUE)
endforeach()

foreach(_kv_component IN LISTS Kavrolin_FIND_COMPONENTS)
  if(NOT Kavrolin_${_kv_component}_FOUND)
    set(Kavrolin_FOUND FALSE)
    set(Kavrolin_NOT_FOUND_MESSAGE "no component ${_kv_component}: the package has Misc and Reenter")
  endif()
endforeach()

unset(_kv_prefix)
unset(_kv_arch_prefix)
unset(_kv_implib_prefix)
unset(_kv_implib_suffix)
unset(_kv_dll)
unset(_kv_component)
