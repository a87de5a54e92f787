# Install rules of the dlls tree: what `cmake --install` puts in the package
# of this tree's architecture (kavrolin-<version>-win-<arch>, superbuild/
# zips it), in two components:
#  - package:
#      bin/        KavrolinMisc.dll, KavrolinReenter.dll (stripped; the hosts
#                  tree adds kvtool.exe)
#      include/    kavrolin.h
#      lib/        import libraries (lib<Dll>.dll.a for mingw, <Dll>.lib for
#                  MSVC), the DLLs' .def files and, on x86, <Dll>.decorated.def
#                  (the stdcall names Name@N the import libraries are made from)
#      lib/cmake/Kavrolin/   KavrolinConfig.cmake, KavrolinConfigVersion.cmake,
#                  KavrolinTargets*.cmake (Kavrolin::Misc, Kavrolin::Reenter)
#      lib/pkgconfig/        kavrolin-misc.pc, kavrolin-reenter.pc
#      bindings/   C#, Pascal, VBA and Python declarations, and the export
#                  table they are written from (bindings/README.md)
#      docs/API.md, README.md (for users of the binaries), CHANGELOG.md,
#      LICENSE (superbuild/ adds THIRD-PARTY-NOTICES.txt and SHA256SUMS);
#  - symbols: each binary's debug information (kv_shipped_binary in
#    cmake/reproducible.cmake): bin/<binary>.debug, named by its
#    .gnu_debuglink, from GCC; bin/<name>.pdb from LLVM;
#  - checked: the test builds of the DLLs (never shipped), a CMake package of
#    their own, KavrolinChecked (KavrolinChecked::Misc, ::Reenter), for the
#    hosts trees' tests.
include(CMakePackageConfigHelpers)
set(KV_PACKAGE_VERSION ${PROJECT_VERSION})
set(config ${CMAKE_BINARY_DIR}/config)

install(TARGETS KavrolinMisc KavrolinReenter EXPORT KavrolinTargets
  RUNTIME DESTINATION bin COMPONENT package
  ARCHIVE DESTINATION lib COMPONENT package)
install(EXPORT KavrolinTargets NAMESPACE Kavrolin:: DESTINATION lib/cmake/Kavrolin COMPONENT package)
install(TARGETS KavrolinMisc_checked KavrolinReenter_checked EXPORT KavrolinCheckedTargets
  RUNTIME DESTINATION bin COMPONENT checked
  ARCHIVE DESTINATION lib COMPONENT checked)
install(EXPORT KavrolinCheckedTargets NAMESPACE KavrolinChecked:: FILE KavrolinCheckedConfig.cmake
  DESTINATION lib/cmake/KavrolinChecked COMPONENT checked)

set(kv_lib_files "")
foreach(dll IN ITEMS KavrolinMisc KavrolinReenter)
  list(APPEND kv_lib_files ${CMAKE_BINARY_DIR}/lib/${dll}.lib ${KV_ROOT}/src/frame/${dll}.def)
  if(KV_ARCH STREQUAL "x86")  # x64 decorates no names
    list(APPEND kv_lib_files ${CMAKE_BINARY_DIR}/lib/${dll}.decorated.def)
  endif()
endforeach()
install(FILES ${kv_lib_files} DESTINATION lib COMPONENT package)
install(FILES ${KV_ROOT}/include/kavrolin.h DESTINATION include COMPONENT package)

# The version file records this tree's pointer size: CMake itself refuses a
# consumer of the other architecture, at find_package.
write_basic_package_version_file(${config}/KavrolinConfigVersion.cmake
  VERSION ${KV_PACKAGE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${KV_ROOT}/packaging/KavrolinConfig.cmake ${config}/KavrolinConfigVersion.cmake
  DESTINATION lib/cmake/Kavrolin COMPONENT package)

foreach(dll IN ITEMS KavrolinMisc KavrolinReenter)
  string(TOLOWER ${dll} lower)
  string(REPLACE "kavrolin" "kavrolin-" KV_PC_NAME ${lower})
  set(KV_PC_DLL ${dll})
  if(dll STREQUAL "KavrolinMisc")
    set(KV_PC_DESCRIPTION "automation probe, JPEG orientation, basE91, zlib compression, byte utilities")
  else()
    set(KV_PC_DESCRIPTION "automation probe, JPEG orientation, byte utilities, with state of its own")
  endif()
  configure_file(${KV_ROOT}/packaging/kavrolin.pc.in ${config}/${KV_PC_NAME}.pc @ONLY NEWLINE_STYLE UNIX)
  install(FILES ${config}/${KV_PC_NAME}.pc DESTINATION lib/pkgconfig COMPONENT package)
endforeach()

install(FILES ${KV_ROOT}/docs/API.md DESTINATION docs COMPONENT package)
install(FILES ${KV_ROOT}/packaging/README.md DESTINATION . RENAME README.md COMPONENT package)
install(FILES ${KV_ROOT}/LICENSE ${KV_ROOT}/CHANGELOG.md DESTINATION . COMPONENT package)
# Bindings for other languages, and the export table they are written from.
install(DIRECTORY ${KV_ROOT}/bindings/ DESTINATION bindings COMPONENT package)
install(FILES ${KV_EXPORTS_TABLE} DESTINATION bindings COMPONENT package)
