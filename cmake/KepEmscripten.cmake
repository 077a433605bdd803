# The WebAssembly build (emcmake cmake): the header-only libraries that the tool and the analysis
# use come from the build machine's Debian packages. Their own CMake files would put /usr/include
# on the include path, whose C library headers must not be mixed with Emscripten's, so each
# package's headers are linked into a folder of their own and found through a small config file.
set(kep_staged "${CMAKE_BINARY_DIR}/kep-host-headers")
file(MAKE_DIRECTORY "${kep_staged}/include")

# kep_stage_header_package(PACKAGE TARGET HEADER_DIR VERSION)
function(kep_stage_header_package package target header_dir version)
  set(source "${KEP_HOST_INCLUDE_DIR}/${header_dir}")
  if(NOT IS_DIRECTORY "${source}")
    message(FATAL_ERROR "${source} not found: the WebAssembly build needs the Debian package "
      "that installs it (see scripts/lib/deps.sh), or KEP_HOST_INCLUDE_DIR set to where it is")
  endif()
  file(CREATE_LINK "${source}" "${kep_staged}/include/${header_dir}" SYMBOLIC)
  set(dir "${kep_staged}/${package}")
  file(WRITE "${dir}/${package}Config.cmake"
    "if(NOT TARGET ${target})\n"
    "  add_library(${target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "
    "\"${kep_staged}/include\")\n"
    "endif()\n")
  file(WRITE "${dir}/${package}ConfigVersion.cmake"
    "set(PACKAGE_VERSION ${version})\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
  set(${package}_DIR "${dir}" CACHE PATH "" FORCE)
endfunction()

set(KEP_HOST_INCLUDE_DIR /usr/include CACHE PATH
  "Where the build machine's header-only libraries (nlohmann-json, CLI11, fmt) are installed")
kep_stage_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann 3)
kep_stage_header_package(CLI11 CLI11::CLI11 CLI 2)
kep_stage_header_package(fmt fmt::fmt-header-only fmt 9)
