# SPDX-License-Identifier: MIT
# camutil_boost_headers(<var>): an include directory holding the build
# machine's Boost headers and nothing else. Boost.CRC is header-only and
# serves as a reference in tests and benchmarks; a cross build may take the
# host's copy, but not the rest of the host's include directory.
function(camutil_boost_headers var)
  find_path(CAMUTIL_BOOST_INCLUDE boost/crc.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(dir ${CAMUTIL_BOOST_INCLUDE})
  if(CMAKE_CROSSCOMPILING)
    set(dir ${PROJECT_BINARY_DIR}/boost-headers)
    file(MAKE_DIRECTORY ${dir})
    if(NOT EXISTS ${dir}/boost)
      file(CREATE_LINK ${CAMUTIL_BOOST_INCLUDE}/boost ${dir}/boost SYMBOLIC)
    endif()
  endif()
  set(${var} ${dir} PARENT_SCOPE)
endfunction()
