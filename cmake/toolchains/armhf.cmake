# SPDX-License-Identifier: MIT
# Cross build for the camera: 32-bit ARMv7 hard-float glibc (Debian's
# arm-linux-gnueabihf toolchain). Tests run under qemu-user.
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake
#
# For a vendor toolchain and sysroot instead, set CAMUTIL_CROSS_PREFIX (e.g.
# /opt/vendor/bin/arm-linux-gnueabihf-) and CAMUTIL_SYSROOT.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CAMUTIL_CROSS_PREFIX "arm-linux-gnueabihf-" CACHE STRING "Cross toolchain prefix")
set(CAMUTIL_SYSROOT "/usr/arm-linux-gnueabihf" CACHE PATH "Target system root")

set(CMAKE_C_COMPILER ${CAMUTIL_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${CAMUTIL_CROSS_PREFIX}g++)
if(NOT CAMUTIL_SYSROOT STREQUAL "/usr/arm-linux-gnueabihf")
  set(CMAKE_SYSROOT ${CAMUTIL_SYSROOT})
endif()

# Added to, not replaced: a firmware build names its staging tree in
# CMAKE_FIND_ROOT_PATH. A prefix named in CMAKE_PREFIX_PATH (a staged camutil,
# say) is searched as it stands rather than re-rooted under the sysroot.
list(APPEND CMAKE_FIND_ROOT_PATH ${CAMUTIL_SYSROOT})
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
  if(IS_ABSOLUTE "${prefix}")
    list(APPEND CMAKE_FIND_ROOT_PATH ${prefix})
  endif()
endforeach()
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${CAMUTIL_SYSROOT})
