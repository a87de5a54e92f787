# The host developer's kit, written into KV_DIST_DIR by every cross build:
#  - import libraries: lib<Dll>.dll.a for mingw hosts, <Dll>.lib for MSVC
#    hosts; the .def files (the DLL's own, undecorated, and
#    <Dll>.decorated.def with the stdcall names Name@N they are made from);
#  - kavrolin.h;
#  - kavrolin-<version>-win32.zip with the DLLs, kvtool.exe, header, import
#    libraries, .def files, README.md and docs/API.md.
set(KV_KIT_DIR ${CMAKE_BINARY_DIR}/kit)
set(KV_KIT_DLLS KavrolinMisc KavrolinReenter)
find_program(KV_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)

# ---- import libraries -----------------------------------------------------
set(kv_import_outputs "")
foreach(dll IN LISTS KV_KIT_DLLS)
  set(def ${KV_ROOT}/src/frame/${dll}.def)
  set(outputs ${KV_KIT_DIR}/lib${dll}.dll.a ${KV_KIT_DIR}/${dll}.lib ${KV_KIT_DIR}/${dll}.decorated.def)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${dll} -DDEF=${def} -DINCLUDE=${KV_ROOT}/include
            -DCC=${CMAKE_C_COMPILER} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
            -DLLVM_DLLTOOL=${KV_LLVM_DLLTOOL} -DARCH=${KV_ARCH} -DLLVM_MACHINE=${KV_LLVM_MACHINE}
            -DOUT=${KV_KIT_DIR} -P ${KV_ROOT}/cmake/import_lib.cmake
    DEPENDS ${def} ${KV_ROOT}/include/kavrolin.h ${KV_ROOT}/cmake/import_lib.cmake
    COMMENT "Import library for ${dll}.dll"
    VERBATIM)
  list(APPEND kv_import_outputs ${outputs})
endforeach()
add_custom_target(kv_import_libs ALL DEPENDS ${kv_import_outputs})

# ---- package ---------------------------------------------------------------
# The package carries the project version (cmake/version.cmake).
set(KV_PACKAGE_VERSION ${PROJECT_VERSION})
set(KV_PACKAGE_NAME kavrolin-${KV_PACKAGE_VERSION}-win32)
set(KV_PACKAGE_ZIP ${KV_DIST_DIR}/${KV_PACKAGE_NAME}.zip)

set(stage ${KV_KIT_DIR}/stage/${KV_PACKAGE_NAME})
file(MAKE_DIRECTORY ${KV_KIT_DIR}/stage)
set(kit_docs ${KV_ROOT}/README.md ${KV_ROOT}/docs/API.md)
set(kit_libs "")
foreach(dll IN LISTS KV_KIT_DLLS)
  list(APPEND kit_libs ${KV_KIT_DIR}/lib${dll}.dll.a ${KV_KIT_DIR}/${dll}.lib
       ${KV_ROOT}/src/frame/${dll}.def ${KV_KIT_DIR}/${dll}.decorated.def)
endforeach()

# Layout inside the zip: bin/ (DLLs, kvtool), include/, lib/ (import
# libraries and .def files), docs/API.md, README.md. dist/ itself stays flat.
add_custom_command(OUTPUT ${KV_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/bin ${stage}/include ${stage}/lib ${stage}/docs
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:KavrolinMisc> $<TARGET_FILE:KavrolinReenter>
          $<TARGET_FILE:kvtool> ${stage}/bin/
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_ROOT}/include/kavrolin.h ${stage}/include/
  COMMAND ${CMAKE_COMMAND} -E copy ${kit_libs} ${stage}/lib/
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_ROOT}/docs/API.md ${stage}/docs/
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_ROOT}/README.md ${stage}/
  # The flat copies in dist/ for hosts built straight from the build output.
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_ROOT}/include/kavrolin.h ${kit_libs} ${KV_DIST_DIR}/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KV_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${KV_PACKAGE_ZIP} --format=zip ${KV_PACKAGE_NAME}
  WORKING_DIRECTORY ${KV_KIT_DIR}/stage
  DEPENDS KavrolinMisc KavrolinReenter kvtool ${kit_libs}
          ${kit_docs} ${KV_ROOT}/include/kavrolin.h
  COMMENT "Package ${KV_PACKAGE_NAME}.zip"
  VERBATIM)
add_custom_target(kv_package ALL DEPENDS ${KV_PACKAGE_ZIP})

if(BUILD_TESTING)
  add_test(NAME kit_package
    COMMAND ${CMAKE_COMMAND} -DZIP=${KV_PACKAGE_ZIP} -DNAME=${KV_PACKAGE_NAME} -DWORK=${KV_KIT_DIR}/unpacked
            -P ${KV_ROOT}/tests/win/kit_package_check.cmake)
endif()
