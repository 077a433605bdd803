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

# kep_install_layer(target HEADERS header...): installs a layer for C++ users (component cpp): its
# archive as kep::<folder>, and its headers under include/kep/<folder>/, with include/kep on the
# include path so that an installed program includes them as this project does
# ("monitor/monitor.h"), or as <kep/monitor/monitor.h>.
function(kep_install_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS")
  if(NOT KEP_INSTALL)
    return()
  endif()
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${folder})
  target_include_directories(${target} INTERFACE
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kep>)
  install(TARGETS ${target} EXPORT KepStressTargets-cpp
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT cpp)
  install(FILES ${arg_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kep/${folder}
    COMPONENT cpp)
endfunction()
