# The export table (src/frame/exports.tsv) in every tree:
#  - kv_export_check: the build stops when the .def files, the bindings'
#    declarations or kavrolin.h disagree with the table (tools/exports.py
#    check; `tools/exports.py write` rewrites the first two from it);
#  - KV_EXPORTS_HEADER: the table as C rows for the tests, written at
#    configure time (a change of the table configures again);
#  - kv_export_cases.h: every export's cases (tests/frame/export_cases.tsv)
#    as C for the hosts, and kv_export_calls.h: every export as a typed call
#    for kvtool's call command (tools/export_cases.py), in the same way.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KV_EXPORTS_TABLE ${KV_ROOT}/src/frame/exports.tsv)
set(KV_EXPORTS_TOOL ${KV_ROOT}/tools/exports.py)
set(KV_EXPORTS_HEADER ${CMAKE_BINARY_DIR}/generated/kv_exports.h)
set(KV_EXPORT_CASES ${KV_ROOT}/tests/frame/export_cases.tsv)
set(KV_EXPORT_CASES_TOOL ${KV_ROOT}/tools/export_cases.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KV_EXPORTS_TABLE} ${KV_EXPORTS_TOOL}
  ${KV_EXPORT_CASES} ${KV_EXPORT_CASES_TOOL})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
execute_process(COMMAND ${Python3_EXECUTABLE} ${KV_EXPORTS_TOOL} c-table ${KV_EXPORTS_HEADER}
                RESULT_VARIABLE kv_rc)
if(NOT kv_rc EQUAL 0)
  message(FATAL_ERROR "tools/exports.py cannot read ${KV_EXPORTS_TABLE}")
endif()
foreach(kind cases calls)
  set(out ${CMAKE_BINARY_DIR}/generated/kv_export_${kind}.h)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${KV_EXPORT_CASES_TOOL} ${kind} ${out} RESULT_VARIABLE kv_rc)
  if(NOT kv_rc EQUAL 0)
    message(FATAL_ERROR "tools/export_cases.py cannot write ${out} (above: what is wrong)")
  endif()
endforeach()

# bindings/ goes into the package as it is (cmake/install.cmake installs it).
file(GLOB_RECURSE KV_BINDING_FILES ${KV_ROOT}/bindings/*)
# The places every export must have a case or a section, as exports.py
# names them (its COVERAGE), read by the check too.
execute_process(COMMAND ${Python3_EXECUTABLE} ${KV_EXPORTS_TOOL} inputs
                OUTPUT_VARIABLE kv_export_coverage OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE kv_rc)
if(NOT kv_rc EQUAL 0)
  message(FATAL_ERROR "tools/exports.py cannot name the files of the exports' cases")
endif()
string(REPLACE "\n" ";" kv_export_coverage "${kv_export_coverage}")
list(TRANSFORM kv_export_coverage PREPEND ${KV_ROOT}/)
set(kv_export_stamp ${CMAKE_BINARY_DIR}/generated/exports.checked)
add_custom_command(OUTPUT ${kv_export_stamp}
  COMMAND ${Python3_EXECUTABLE} ${KV_EXPORTS_TOOL} check --stamp ${kv_export_stamp}
  DEPENDS ${KV_EXPORTS_TABLE} ${KV_EXPORTS_TOOL} ${KV_ROOT}/include/kavrolin.h
          ${KV_ROOT}/src/frame/KavrolinMisc.def ${KV_ROOT}/src/frame/KavrolinReenter.def ${KV_BINDING_FILES}
          ${kv_export_coverage}
  COMMENT "Export table against kavrolin.h, the .def files, the bindings and every export's cases"
  VERBATIM)
add_custom_target(kv_export_check ALL DEPENDS ${kv_export_stamp})

# The bindings' checks (tests/bindings, tests/package).
set(KV_BINDINGS_CHECK ${Python3_EXECUTABLE} ${KV_ROOT}/tests/bindings/check_bindings.py)
