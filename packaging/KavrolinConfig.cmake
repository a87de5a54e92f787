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
# Each package holds one architecture; KavrolinConfigVersion.cmake refuses a
# consumer of the other one (and another major version).

include("${CMAKE_CURRENT_LIST_DIR}/KavrolinTargets.cmake")

# The targets name the mingw import libraries; an MSVC-ABI consumer links the
# MSVC ones beside them.
if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
  foreach(_kv_dll IN ITEMS Misc Reenter)
    get_target_property(_kv_configs Kavrolin::${_kv_dll} IMPORTED_CONFIGURATIONS)
    foreach(_kv_config IN LISTS _kv_configs)
      get_target_property(_kv_implib Kavrolin::${_kv_dll} IMPORTED_IMPLIB_${_kv_config})
      string(REGEX REPLACE "/libKavrolin${_kv_dll}\\.dll\\.a$" "/Kavrolin${_kv_dll}.lib" _kv_implib "${_kv_implib}")
      set_property(TARGET Kavrolin::${_kv_dll} PROPERTY IMPORTED_IMPLIB_${_kv_config} "${_kv_implib}")
    endforeach()
  endforeach()
endif()

foreach(_kv_dll IN ITEMS Misc Reenter)
  set(Kavrolin_${_kv_dll}_FOUND TRUE)
endforeach()
foreach(_kv_component IN LISTS Kavrolin_FIND_COMPONENTS)
  if(NOT Kavrolin_${_kv_component}_FOUND)
    set(Kavrolin_FOUND FALSE)
    set(Kavrolin_NOT_FOUND_MESSAGE "no component ${_kv_component}: the package has Misc and Reenter")
  endif()
endforeach()

unset(_kv_dll)
unset(_kv_configs)
unset(_kv_config)
unset(_kv_implib)
unset(_kv_component)
