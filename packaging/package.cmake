# The package steps after `cmake --install` (superbuild/ runs them):
#   cmake -DSTEP=package -DNAME=<top directory> -DARCH=x86|x64 -DSTAGE=<installed package>
#         -DSYMBOLS=<installed symbols> -DMAPS=<dir>,<dir> -DEPOCH=<seconds>
#         -DVERSION=<x.y.z> -DDIST=<dist dir> -DFLAT=<dir for flat copies>
#         -DPYTHON=<python3> -DROOT=<source tree> -P package.cmake
#     First the release check: STAGE/CHANGELOG.md must open with this
#     VERSION's dated section (packaging/changelog.py), else nothing is made.
#     THIRD-PARTY-NOTICES.txt from the link maps of the binaries in
#     STAGE/bin (one <binary>.map each in the MAPS directories), SHA256SUMS
#     of the package, DIST/NAME.zip and DIST/NAME-symbols.zip (the PDBs
#     laid out as a symbol store too, packaging/symbol_store.py), the Python
#     wheel of ARCH (packaging/wheel.py) in DIST, and flat copies of the
#     binaries, header, import libraries and .def files in FLAT;
#   cmake -DSTEP=nuget -DSTAGES=<x86 stage>,<x64 stage> -DWORK=<scratch dir> -DMCS=<mcs>
#         -DEPOCH=... -DVERSION=... -DDIST=... -DPYTHON=... -DROOT=... -P package.cmake
#     DIST/Kavrolin.<version>.nupkg (packaging/nupkg.py): the C# binding of
#     the stages compiled in WORK, both architectures' DLLs;
#   cmake -DSTEP=sums -DDIST=<dist dir> -DZIPS=<zip>,<zip>... -DWHOLE=<file>,<file>...
#         -DPYTHON=... -DROOT=... -P package.cmake
#     DIST/SHA256SUMS over the zips and every file they hold, and the WHOLE
#     files (wheels, NuGet package) as they are; a zip, wheel or NuGet
#     package of this project in DIST that is not among them goes (a former
#     layout's or version's).
cmake_minimum_required(VERSION 3.21)
set(kit_zip ${PYTHON} ${ROOT}/packaging/kit_zip.py)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed")
  endif()
endfunction()

if(STEP STREQUAL "package")
  run("the CHANGELOG.md check" ${PYTHON} ${ROOT}/packaging/changelog.py check ${STAGE}/CHANGELOG.md ${VERSION})
  string(REPLACE "," ";" MAPS "${MAPS}")
  file(GLOB binaries LIST_DIRECTORIES false RELATIVE ${STAGE}/bin ${STAGE}/bin/*.dll ${STAGE}/bin/*.exe)
  if(NOT binaries)
    message(FATAL_ERROR "${STAGE}/bin holds no binaries")
  endif()
  set(notice_args "")
  foreach(binary IN LISTS binaries)
    get_filename_component(base ${binary} NAME_WE)
    set(map "")
    foreach(dir IN LISTS MAPS)
      if(EXISTS ${dir}/${base}.map)
        set(map ${dir}/${base}.map)
      endif()
    endforeach()
    if(NOT map)
      message(FATAL_ERROR "no link map for bin/${binary}: its notices would be guesswork")
    endif()
    list(APPEND notice_args --binary bin/${binary}=${map})
  endforeach()
  run("THIRD-PARTY-NOTICES.txt" ${PYTHON} ${ROOT}/packaging/notices.py --out ${STAGE}/THIRD-PARTY-NOTICES.txt
      --texts ${ROOT}/packaging/notices --version ${VERSION} ${notice_args})
  run("SHA256SUMS" ${kit_zip} sums ${STAGE})
  run("the symbol store" ${PYTHON} ${ROOT}/packaging/symbol_store.py ${STAGE} ${SYMBOLS})
  get_filename_component(stage_root ${STAGE} DIRECTORY)
  get_filename_component(symbols_root ${SYMBOLS} DIRECTORY)
  # The zips hold all their roots hold: a stage another version installed
  # beside this one (under its own name, which the next install does not
  # clear) goes first.
  foreach(root IN ITEMS ${stage_root} ${symbols_root})
    file(GLOB others LIST_DIRECTORIES true ${root}/*)
    list(REMOVE_ITEM others ${root}/${NAME})
    if(others)
      file(REMOVE_RECURSE ${others})
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${DIST} ${FLAT})
  run("${NAME}.zip" ${kit_zip} zip --epoch ${EPOCH} ${DIST}/${NAME}.zip ${stage_root})
  run("${NAME}-symbols.zip" ${kit_zip} zip --epoch ${EPOCH} ${DIST}/${NAME}-symbols.zip ${symbols_root})
  run("the ${ARCH} wheel" ${PYTHON} ${ROOT}/packaging/wheel.py --epoch ${EPOCH} --version ${VERSION}
      --arch ${ARCH} --stage ${STAGE} --out ${DIST})
  # Flat copies, for hosts built straight from the build output.
  file(GLOB flat_files LIST_DIRECTORIES false ${STAGE}/bin/*.dll ${STAGE}/bin/*.exe ${STAGE}/include/*.h
       ${STAGE}/lib/*.a ${STAGE}/lib/*.lib ${STAGE}/lib/*.def)
  file(COPY ${flat_files} DESTINATION ${FLAT})
elseif(STEP STREQUAL "nuget")
  string(REPLACE "," ";" STAGES "${STAGES}")
  list(GET STAGES 0 x86_stage)
  list(GET STAGES 1 x64_stage)
  run("Kavrolin.${VERSION}.nupkg" ${PYTHON} ${ROOT}/packaging/nupkg.py --epoch ${EPOCH} --version ${VERSION}
      --x86 ${x86_stage} --x64 ${x64_stage} --mcs ${MCS} --work ${WORK} --readme ${ROOT}/packaging/nuget/README.md
      --out ${DIST})
elseif(STEP STREQUAL "sums")
  string(REPLACE "," ";" ZIPS "${ZIPS}")
  string(REPLACE "," ";" WHOLE "${WHOLE}")
  file(GLOB present LIST_DIRECTORIES false RELATIVE ${DIST}
       ${DIST}/kavrolin-*.zip ${DIST}/kavrolin-*.whl ${DIST}/Kavrolin.*.nupkg)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST ZIPS AND NOT file IN_LIST WHOLE)
      file(REMOVE ${DIST}/${file})
    endif()
  endforeach()
  list(TRANSFORM ZIPS PREPEND ${DIST}/)
  list(TRANSFORM WHOLE PREPEND ${DIST}/)
  run("SHA256SUMS" ${kit_zip} dist-sums ${DIST}/SHA256SUMS ${ZIPS} --whole ${WHOLE})
else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
