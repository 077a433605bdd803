# Install rules shared by the parts, and the CMake package KepStress with its version file.
# Every file installed belongs to one component, so that a part installs on its own:
#   cmake --install build --component tool   bin/stressanalyzer, its man page and bash completion
#   cmake --install build --component c      libkep_stress.so, <kep/kep_stress.h>, kep-stress.pc
#   cmake --install build --component cpp    the static engine, HRV and monitor libraries and headers
#   cmake --install build --component java   stressanalyzer.jar and the JNI library
# The C and C++ parts each bring the package files and their own targets' file; find_package loads
# whichever are installed (COMPONENTS c cpp names those required).
include(CMakePackageConfigHelpers)

set(kep_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/KepStress")
configure_package_config_file(cmake/KepStressConfig.cmake.in
  "${PROJECT_BINARY_DIR}/KepStressConfig.cmake" INSTALL_DESTINATION "${kep_package_dir}")
# Before 1.0 a minor release may change the interface: only the same major.minor matches.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/KepStressConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)

foreach(component c cpp)
  if(component STREQUAL "c" AND NOT TARGET stress_c)
    continue()
  endif()
  install(EXPORT KepStressTargets-${component} NAMESPACE kep::
    FILE KepStressTargets-${component}.cmake DESTINATION "${kep_package_dir}"
    COMPONENT ${component})
  install(FILES "${PROJECT_BINARY_DIR}/KepStressConfig.cmake"
    "${PROJECT_BINARY_DIR}/KepStressConfigVersion.cmake"
    DESTINATION "${kep_package_dir}" COMPONENT ${component})
  install(FILES "${PROJECT_BINARY_DIR}/include/kep/version.h"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kep" COMPONENT ${component})
endforeach()
