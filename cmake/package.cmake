# The host developer's kit, written into KV_DIST_DIR by every cross build:
#  - kavrolin-<version>-win32.zip, laid out as
#      bin/        KavrolinMisc.dll, KavrolinReenter.dll, kvtool.exe (stripped)
#      include/    kavrolin.h
#      lib/        import libraries (lib<Dll>.dll.a for mingw, <Dll>.lib for
#                  MSVC), the DLLs' .def files and <Dll>.decorated.def (the
#                  stdcall names Name@N the import libraries are made from)
#      lib/cmake/Kavrolin/   KavrolinConfig.cmake, KavrolinConfigVersion.cmake
#      lib/pkgconfig/        kavrolin-misc.pc, kavrolin-reenter.pc
#      docs/API.md, README.md (for users of the binaries), CHANGELOG.md,
#      LICENSE, THIRD-PARTY-NOTICES.txt, SHA256SUMS (of all the others);
#      x64/bin/, x64/lib/ (with x64/lib/pkgconfig/): the same binaries and
#                  libraries built for x64, from the x64 tree (below); the
#                  CMake configuration picks bin/+lib/ or x64/, the
#                  pkg-config files of each tree point into their own;
#  - kavrolin-<version>-win32-symbols.zip: bin/<binary>.debug (and
#    x64/bin/<binary>.debug) for each binary,
#    under the same top directory (unpacked over the package, each lies beside
#    the binary whose .gnu_debuglink names it);
#  - SHA256SUMS: both zips and every file they hold;
#  - flat copies for hosts built straight from the build output: the stripped
#    binaries, kavrolin.h, the import libraries and .def files.
# The x64 tree (cmake/mingw-x86_64.cmake) writes no zip of its own: it
# stages x64/ and its symbols in its kit directory, which the x86 tree takes
# into the package when KV_X64_KIT_DIR names it (tools/common.sh does; the
# x64 tree is then built first), and writes the flat copies into its own
# KV_DIST_DIR (dist/x64/). x64 decorates no names, so it ships no
# .decorated.def.
# Everything here is reproducible (cmake/reproducible.cmake).
set(KV_KIT_DIR ${CMAKE_BINARY_DIR}/kit)
set(KV_KIT_DLLS KavrolinMisc KavrolinReenter)
set(KV_KIT_BINARIES ${KV_KIT_DLLS} kvtool)
find_program(KV_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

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

# ---- package names ----------------------------------------------------------
# The package carries the project version (cmake/version.cmake).
set(KV_PACKAGE_VERSION ${PROJECT_VERSION})
# KV_ARCH_DIR: where this tree's binaries and libraries sit in the package.
# KV_PACKAGE_DIST_DIR: where the x86 tree writes the package (the x64 tree's
# tests unpack it from there).
set(KV_PACKAGE_NAME kavrolin-${KV_PACKAGE_VERSION}-win32)
if(KV_ARCH STREQUAL "x64")
  set(KV_ARCH_DIR x64/)
  get_filename_component(kv_parent_dist ${KV_DIST_DIR} DIRECTORY)
  set(KV_PACKAGE_DIST_DIR ${kv_parent_dist} CACHE PATH "where the x86 tree writes the package holding both builds")
else()
  set(KV_ARCH_DIR "")
  set(KV_PACKAGE_DIST_DIR ${KV_DIST_DIR})
  set(KV_X64_KIT_DIR "" CACHE PATH "the x64 tree's kit directory, whose x64/ tree goes into the package")
endif()
set(KV_PACKAGE_ZIP ${KV_PACKAGE_DIST_DIR}/${KV_PACKAGE_NAME}.zip)
set(KV_SYMBOLS_ZIP ${KV_PACKAGE_DIST_DIR}/${KV_PACKAGE_NAME}-symbols.zip)
set(KV_DIST_SUMS ${KV_DIST_DIR}/SHA256SUMS)
set(KV_X64_STAGE_STAMP x64-stage.stamp)  # in the x64 tree's kit directory

# ---- debug information and link maps -----------------------------------------
# Our own code is compiled with debug information (the binaries themselves
# and the object libraries they link); the package ships it in the symbols
# zip. The linker map of each binary tells the notices what was linked.
function(kv_debug_info target)
  get_target_property(done ${target} KV_DEBUG_INFO)
  if(done)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY KV_DEBUG_INFO ON)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-g>)
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(sources ${target} SOURCES)
  string(REGEX MATCHALL "TARGET_OBJECTS:[A-Za-z0-9_]+" objects "${sources}")
  list(TRANSFORM objects REPLACE "TARGET_OBJECTS:" "")
  foreach(dependency IN LISTS links objects)
    if(TARGET ${dependency})
      get_target_property(type ${dependency} TYPE)
      get_target_property(imported ${dependency} IMPORTED)
      if(NOT imported AND type MATCHES "^(OBJECT|STATIC)_LIBRARY$")
        kv_debug_info(${dependency})
      endif()
    endif()
  endforeach()
endfunction()

file(MAKE_DIRECTORY ${KV_KIT_DIR}/maps)
foreach(binary IN LISTS KV_KIT_BINARIES)
  kv_debug_info(${binary})
  target_link_options(${binary} PRIVATE -Wl,-Map=${KV_KIT_DIR}/maps/${binary}.map)
endforeach()

# ---- configuration files ----------------------------------------------------
include(CMakePackageConfigHelpers)
set(config ${KV_KIT_DIR}/config)
write_basic_package_version_file(${config}/version-check.cmake
  VERSION ${KV_PACKAGE_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
file(READ ${config}/version-check.cmake version_text)
# The version check itself is architecture-blind; the package knows which
# architectures it holds (32-bit in bin/ and lib/, 64-bit in x64/) and
# refuses the others.
string(APPEND version_text "
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_kv_libdir \"x64/lib\")
else()
  set(_kv_libdir \"lib\")
endif()
if(NOT EXISTS \"\${CMAKE_CURRENT_LIST_DIR}/../../../\${_kv_libdir}/KavrolinMisc.def\")
  math(EXPR _kv_bits \"\${CMAKE_SIZEOF_VOID_P} * 8\")
  set(PACKAGE_VERSION \"\${PACKAGE_VERSION} (no \${_kv_bits}-bit build in this package)\")
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
  unset(_kv_bits)
endif()
unset(_kv_libdir)
")
# Written only when it changes, so that a new configure run rebuilds nothing.
file(CONFIGURE OUTPUT ${config}/KavrolinConfigVersion.cmake CONTENT "${version_text}" @ONLY)
set(KV_PC_ARCH_DIR "${KV_ARCH_DIR}")
if(KV_ARCH_DIR)
  set(KV_PC_TO_PREFIX ../../..)
else()
  set(KV_PC_TO_PREFIX ../..)
endif()
foreach(dll IN LISTS KV_KIT_DLLS)
  string(TOLOWER ${dll} lower)
  string(REPLACE "kavrolin" "kavrolin-" KV_PC_NAME ${lower})
  set(KV_PC_DLL ${dll})
  if(dll STREQUAL "KavrolinMisc")
    set(KV_PC_DESCRIPTION "automation probe, JPEG orientation, basE91, zlib compression, byte utilities")
  else()
    set(KV_PC_DESCRIPTION "automation probe, JPEG orientation, byte utilities, with state of its own")
  endif()
  configure_file(${KV_ROOT}/packaging/kavrolin.pc.in ${config}/${KV_PC_NAME}.pc @ONLY NEWLINE_STYLE UNIX)
endforeach()

# ---- package ---------------------------------------------------------------
set(stage_root ${KV_KIT_DIR}/stage)
set(stage ${stage_root}/${KV_PACKAGE_NAME})
set(stage_bin ${stage}/${KV_ARCH_DIR}bin)
set(stage_lib ${stage}/${KV_ARCH_DIR}lib)
set(symbols_root ${KV_KIT_DIR}/symbols)
set(symbols ${symbols_root}/${KV_PACKAGE_NAME}/${KV_ARCH_DIR}bin)
set(notices ${KV_KIT_DIR}/THIRD-PARTY-NOTICES.txt)

set(kit_libs "")
foreach(dll IN LISTS KV_KIT_DLLS)
  list(APPEND kit_libs ${KV_KIT_DIR}/lib${dll}.dll.a ${KV_KIT_DIR}/${dll}.lib ${KV_ROOT}/src/frame/${dll}.def)
  if(NOT KV_ARCH STREQUAL "x64")
    list(APPEND kit_libs ${KV_KIT_DIR}/${dll}.decorated.def)
  endif()
endforeach()
set(kit_texts ${KV_ROOT}/LICENSE ${KV_ROOT}/CHANGELOG.md ${notices})
set(kit_configs ${config}/KavrolinConfigVersion.cmake ${KV_ROOT}/packaging/KavrolinConfig.cmake)
file(GLOB notice_texts ${KV_ROOT}/packaging/notices/*.txt)

# Each binary: its debug information into the symbols tree, a stripped copy
# that names it (.gnu_debuglink) into the package and dist/.
set(strip_commands "")
foreach(binary IN LISTS KV_KIT_BINARIES)
  set(name $<TARGET_FILE_NAME:${binary}>)
  list(APPEND strip_commands
    COMMAND ${KV_WITH_EPOCH} ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${binary}> ${symbols}/${name}.debug
    COMMAND ${KV_WITH_EPOCH} ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${symbols}/${name}.debug
            $<TARGET_FILE:${binary}> ${stage_bin}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${stage_bin}/${name} ${KV_DIST_DIR}/)
endforeach()

if(KV_ARCH STREQUAL "x64")
  # x64/ of the package and its symbols, staged for the x86 tree; dist/x64.
  set(stamp ${KV_KIT_DIR}/${KV_X64_STAGE_STAMP})
  # The flat copies are outputs too, so that a deleted dist/x64 is written again.
  set(x64_dist "")
  foreach(file IN LISTS kit_libs ITEMS KavrolinMisc.dll KavrolinReenter.dll kvtool.exe kavrolin.h)
    get_filename_component(name ${file} NAME)
    list(APPEND x64_dist ${KV_DIST_DIR}/${name})
  endforeach()
  add_custom_command(OUTPUT ${stamp} ${x64_dist}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage_root} ${symbols_root}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage_bin} ${stage_lib}/pkgconfig ${symbols} ${KV_DIST_DIR}
    ${strip_commands}
    COMMAND ${CMAKE_COMMAND} -E copy ${kit_libs} ${stage_lib}/
    COMMAND ${CMAKE_COMMAND} -E copy ${config}/kavrolin-misc.pc ${config}/kavrolin-reenter.pc ${stage_lib}/pkgconfig/
    COMMAND ${CMAKE_COMMAND} -E copy ${KV_ROOT}/include/kavrolin.h ${kit_libs} ${KV_DIST_DIR}/
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${KV_KIT_BINARIES} ${kit_libs} ${config}/kavrolin-misc.pc ${config}/kavrolin-reenter.pc
            ${KV_ROOT}/include/kavrolin.h
    COMMENT "x64 tree of the package and its symbols"
    VERBATIM)
  add_custom_target(kv_package ALL DEPENDS ${stamp})
else()
  # The x64 tree's part, when there is one: its staged x64/ directories, and
  # its binaries' link maps for the notices.
  set(x64_commands "")
  set(x64_depends "")
  set(notice_binaries "")
  foreach(binary IN LISTS KV_KIT_BINARIES)
    list(APPEND notice_binaries bin/$<TARGET_FILE_NAME:${binary}>=${KV_KIT_DIR}/maps/${binary}.map)
  endforeach()
  if(KV_X64_KIT_DIR)
    set(x64_depends ${KV_X64_KIT_DIR}/${KV_X64_STAGE_STAMP})
    list(APPEND x64_commands
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${KV_X64_KIT_DIR}/stage/${KV_PACKAGE_NAME}/x64 ${stage}/x64
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${KV_X64_KIT_DIR}/symbols/${KV_PACKAGE_NAME}/x64
              ${symbols_root}/${KV_PACKAGE_NAME}/x64)
    foreach(binary IN LISTS KV_KIT_BINARIES)
      list(APPEND notice_binaries x64/bin/$<TARGET_FILE_NAME:${binary}>=${KV_X64_KIT_DIR}/maps/${binary}.map)
    endforeach()
  endif()

  # Notices: what the link maps say went into each binary.
  set(notice_args "")
  foreach(entry IN LISTS notice_binaries)
    list(APPEND notice_args --binary ${entry})
  endforeach()
  add_custom_command(OUTPUT ${notices}
    COMMAND ${Python3_EXECUTABLE} ${KV_ROOT}/packaging/notices.py --out ${notices}
            --texts ${KV_ROOT}/packaging/notices --version ${KV_PACKAGE_VERSION} ${notice_args}
    DEPENDS ${KV_KIT_BINARIES} ${x64_depends} ${KV_ROOT}/packaging/notices.py ${notice_texts}
    COMMENT "THIRD-PARTY-NOTICES.txt"
    VERBATIM)

  add_custom_command(OUTPUT ${KV_PACKAGE_ZIP} ${KV_SYMBOLS_ZIP} ${KV_DIST_SUMS}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage_root} ${symbols_root}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage_bin} ${stage}/include ${stage}/lib/cmake/Kavrolin
            ${stage_lib}/pkgconfig ${stage}/docs ${symbols} ${KV_DIST_DIR}
    ${strip_commands}
    ${x64_commands}
    COMMAND ${CMAKE_COMMAND} -E copy ${KV_ROOT}/include/kavrolin.h ${stage}/include/
    COMMAND ${CMAKE_COMMAND} -E copy ${kit_libs} ${stage_lib}/
    COMMAND ${CMAKE_COMMAND} -E copy ${kit_configs} ${stage}/lib/cmake/Kavrolin/
    COMMAND ${CMAKE_COMMAND} -E copy ${config}/kavrolin-misc.pc ${config}/kavrolin-reenter.pc ${stage_lib}/pkgconfig/
    COMMAND ${CMAKE_COMMAND} -E copy ${KV_ROOT}/docs/API.md ${stage}/docs/
    COMMAND ${CMAKE_COMMAND} -E copy ${KV_ROOT}/packaging/README.md ${stage}/README.md
    COMMAND ${CMAKE_COMMAND} -E copy ${kit_texts} ${stage}/
    COMMAND ${Python3_EXECUTABLE} ${KV_ROOT}/packaging/kit_zip.py sums ${stage}
    COMMAND ${Python3_EXECUTABLE} ${KV_ROOT}/packaging/kit_zip.py zip --epoch ${KV_SOURCE_DATE_EPOCH}
            ${KV_PACKAGE_ZIP} ${stage_root}
    COMMAND ${Python3_EXECUTABLE} ${KV_ROOT}/packaging/kit_zip.py zip --epoch ${KV_SOURCE_DATE_EPOCH}
            ${KV_SYMBOLS_ZIP} ${symbols_root}
    COMMAND ${Python3_EXECUTABLE} ${KV_ROOT}/packaging/kit_zip.py dist-sums ${KV_DIST_SUMS}
            ${KV_PACKAGE_ZIP} ${KV_SYMBOLS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E copy ${KV_ROOT}/include/kavrolin.h ${kit_libs} ${KV_DIST_DIR}/
    DEPENDS ${KV_KIT_BINARIES} ${kit_libs} ${kit_texts} ${kit_configs} ${config}/kavrolin-misc.pc
            ${config}/kavrolin-reenter.pc ${KV_ROOT}/include/kavrolin.h ${KV_ROOT}/docs/API.md
            ${KV_ROOT}/packaging/README.md ${KV_ROOT}/packaging/kit_zip.py ${x64_depends}
    COMMENT "Package ${KV_PACKAGE_NAME}.zip and its symbols"
    VERBATIM)
  add_custom_target(kv_package ALL DEPENDS ${KV_PACKAGE_ZIP})
endif()

if(BUILD_TESTING)
  add_subdirectory(${KV_ROOT}/tests/package ${CMAKE_BINARY_DIR}/tests/package)
endif()
