# kep_add_layer(target source...): a static library of one layer of the project. Every layer's
# headers are included from the project root ("readers/format.h"), so an include names the layer it
# comes from; the library's own rules (warnings, C++17, position-independent code for the shared
# libraries and the Python module that link it, every floating-point operation rounded on its
# own, so that a figure or a report is the same bits whatever the compiler) are set here once.
function(kep_add_layer target)
  add_library(${target} STATIC ${ARGN})
  kep_use_include_root(${target})
  target_compile_features(${target} PUBLIC cxx_std_17)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_EXTENSIONS OFF)
  kep_set_warnings(${target})
  kep_exact_floating_point(${target} PRIVATE)
endfunction()

# kep_use_include_root(target): the project root as the target's (and its users') include root.
function(kep_use_include_root target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  endif()
endfunction()
