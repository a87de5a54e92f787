# The version numbers, written once. The package version is the project
# version (project() in the top-level CMakeLists.txt): a release number of its
# own, new with every package. The DLLs' resources carry file and product
# versions of their own, which hosts and installers compare: they change only
# when a DLL does, never with the package alone.
set(KV_MISC_FILE_VERSION 1.18.0.0)
set(KV_MISC_PRODUCT_VERSION 3.10.0.0)
set(KV_REENTER_FILE_VERSION 1.1.0.0)
set(KV_REENTER_PRODUCT_VERSION 3.0.0.0)

# kv_version: the generated kv_version.h (each version above as four numbers,
# and the package version) and src/frame/version.h (the forms a resource
# script shows, derived from them). Whatever shows or checks a version links
# it: the DLLs' resource scripts and the tests (and a kvtool resource alike).
foreach(v MISC_FILE MISC_PRODUCT REENTER_FILE REENTER_PRODUCT)
  string(REPLACE "." ";" parts "${KV_${v}_VERSION}")
  list(GET parts 0 KV_${v}_MAJOR)
  list(GET parts 1 KV_${v}_MINOR)
  list(GET parts 2 KV_${v}_PATCH)
  list(GET parts 3 KV_${v}_TWEAK)
endforeach()
set(KV_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${KV_ROOT}/src/frame/kv_version.h.in ${KV_GENERATED_DIR}/kv_version.h @ONLY)
add_library(kv_version INTERFACE)
target_include_directories(kv_version INTERFACE ${KV_GENERATED_DIR} ${KV_ROOT}/src/frame)
