# The CMake package KepStress (find_package(KepStress CONFIG) gives kep::stress_engine) with its
# version file. The targets install their own files in their folders.
include(CMakePackageConfigHelpers)

set(kep_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/KepStress")
install(EXPORT KepStressTargets NAMESPACE kep:: FILE KepStressTargets.cmake
  DESTINATION "${kep_package_dir}")
configure_package_config_file(cmake/KepStressConfig.cmake.in
  "${PROJECT_BINARY_DIR}/KepStressConfig.cmake" INSTALL_DESTINATION "${kep_package_dir}")
# Before 1.0 a minor release may change the interface: only the same major.minor matches.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/KepStressConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/KepStressConfig.cmake"
  "${PROJECT_BINARY_DIR}/KepStressConfigVersion.cmake" DESTINATION "${kep_package_dir}")
