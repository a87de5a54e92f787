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

if(KV_TOOLCHAIN STREQUAL "llvm")
  # CodeView (into the PDBs) where a tree asks for debug information (-g).
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-gcodeview>)
  # Shipped code is LLVM bitcode, compiled to machine code in the link:
  # clang 14 writes its command line (the -I options and prefix maps, which
  # name the trees) into an object's CodeView, and the code the linker
  # compiles carries none. The link compiles at -O3, as the objects are
  # optimised (lld's default is 2). A dlls tree ships all it builds; a hosts
  # tree only kvtool (kv_shipped_binary).
  set(KV_LTO_COMPILE $<$<COMPILE_LANGUAGE:C,CXX>:-flto>)
  set(KV_LTO_LINK -flto LINKER:--Xlink=-opt:lldlto=3)
  if(KV_TREE STREQUAL "dlls")
    add_compile_options(${KV_LTO_COMPILE})
    add_link_options(${KV_LTO_LINK})
  endif()
endif()

# kv_shipped_binary(target): a binary of the package. Linked with a map (the
# notices name what it holds), its debug information kept apart and
# installed into the symbols component, the binary itself without any:
#  - GCC: the debug information goes into <file>.debug beside it and the
#    binary is stripped, naming that file in .gnu_debuglink;
#  - LLVM: lld writes <name>.pdb beside it, named (without a directory) in
#    the binary's debug directory with the PDB's GUID and age. lld takes the
#    GUID from a hash of the PDB and writes the PE timestamp given; the
#    linker's command line and the PDB's path that the PDB records are
#    relative to the target's directory (where the link runs), and the
#    directory it records is the mapped build tree; a file given to the link
#    by path (a .def file) is given so too (kv_link_file).
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/maps)
function(kv_shipped_binary target)
  set(file $<TARGET_FILE:${target}>)
  if(KV_TOOLCHAIN STREQUAL "llvm")
    get_target_property(output_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT output_dir)
      set(output_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    endif()
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    get_target_property(link_dir ${target} BINARY_DIR)
    file(RELATIVE_PATH pdb ${link_dir} ${output_dir}/${name}.pdb)
    file(RELATIVE_PATH map ${link_dir} ${CMAKE_BINARY_DIR}/maps/${target}.map)
    target_compile_options(${target} PRIVATE ${KV_LTO_COMPILE})
    target_link_options(${target} PRIVATE ${KV_LTO_LINK} LINKER:--pdb=${pdb} LINKER:--Xlink=-pdbaltpath:%_PDB%
      LINKER:--Xlink=-pdbsourcepath:/usr/src/kavrolin/build LINKER:--Xlink=-timestamp:${KV_SOURCE_DATE_EPOCH}
      LINKER:--Xlink=-map:${map})
    set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${output_dir}/${name}.pdb)
    # lld's map names archives and objects without their directories: the
    # ones the link searches, for packaging/notices.py.
    file(WRITE ${CMAKE_BINARY_DIR}/maps/${target}.map.dirs "${KV_MINGW_GCC_DIR}\n/usr/${KV_MINGW_TRIPLET}/lib\n")
    # lld keeps the DWARF of the run-time archives' members in the binary.
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${CMAKE_OBJCOPY} --strip-all ${file} VERBATIM)
    install(FILES ${output_dir}/${name}.pdb DESTINATION bin COMPONENT symbols)
  else()
    target_link_options(${target} PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/maps/${target}.map)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${KV_WITH_EPOCH} ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
      COMMAND ${KV_WITH_EPOCH} ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
      VERBATIM)
    install(FILES ${file}.debug DESTINATION bin COMPONENT symbols)
  endif()
endfunction()

# kv_link_file(target file): gives a source file that the link reads (a .def
# file) to the target's link. With LLVM the linker's command line goes into
# the PDB: the file is copied into the build tree and named relative to the
# target's directory, which is where the link runs.
function(kv_link_file target source)
  if(KV_TOOLCHAIN STREQUAL "llvm")
    get_filename_component(name ${source} NAME)
    set(copy ${CMAKE_BINARY_DIR}/link-inputs/${name})
    configure_file(${source} ${copy} COPYONLY)
    get_target_property(link_dir ${target} BINARY_DIR)
    file(RELATIVE_PATH relative ${link_dir} ${copy})
    target_link_options(${target} PRIVATE LINKER:${relative})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${copy})
  else()
    target_sources(${target} PRIVATE ${source})
  endif()
endfunction()
