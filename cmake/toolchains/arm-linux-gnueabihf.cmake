# 32-bit ARM Linux, hard-float (the armeabi-v7a instruction set) with Debian's GCC cross compiler
# (g++-arm-linux-gnueabihf). Target programs, tests included, run under qemu-user.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# VFPv4 gives the compiler fused multiply-add instructions (vfma), as on most armeabi-v7a phones,
# so the build proves that the engine does not use them. -Wno-psabi silences GCC's notes on an
# argument-passing change of GCC 7.1, which concerns only mixing objects of old compilers.
set(CMAKE_C_FLAGS_INIT "-mfpu=neon-vfpv4 -Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "-mfpu=neon-vfpv4 -Wno-psabi")

# Headers, libraries and CMake packages come from the target's sysroot (and any prefix added to
# CMAKE_FIND_ROOT_PATH), programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and gtest_discover_tests run target binaries through this.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm -L /usr/arm-linux-gnueabihf)
