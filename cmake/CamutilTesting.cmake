# SPDX-License-Identifier: MIT
# Sources every test program links: under qemu-user the ASan build turns
# leak checks off (LeakSanitizer cannot work there) through the options
# hook in asan_no_leaks.c.
set(CAMUTIL_TEST_SUPPORT_SOURCES "")
if(CMAKE_CROSSCOMPILING_EMULATOR AND CAMUTIL_SANITIZER STREQUAL "address")
  set(CAMUTIL_TEST_SUPPORT_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/asan_no_leaks.c)
endif()

# camutil_add_test(<name> SOURCES <files...> [LIBS <targets...>] [CONCURRENCY]
#                  [LABELS <labels...>] [TIMEOUT <seconds>])
#
# One GoogleTest executable registered as one CTest test. Tests link the
# library's static archive so they can reach internal seams; the shared
# library still exports only the public names. CONCURRENCY marks tests that
# the ThreadSanitizer build runs; the other builds run every test. Tests
# that cannot run under user-mode emulation check CAMUTIL_UNDER_EMULATION.
function(camutil_add_test name)
  cmake_parse_arguments(T "CONCURRENCY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(CAMUTIL_CONCURRENCY_ONLY AND NOT T_CONCURRENCY)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_sources(${name} PRIVATE ${CAMUTIL_TEST_SUPPORT_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} camutil_static GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set(labels ${T_LABELS})
  if(T_CONCURRENCY)
    list(APPEND labels concurrency)
  endif()
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
  # Under user-mode emulation some things cannot work (namespaces, packet
  # sockets); tests that need them skip when they see this.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT CAMUTIL_UNDER_EMULATION=1)
  endif()
  if(T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# camutil_add_c_layout_test(<name> <source.c>)
#
# A plain C11 program against the shared library, as a daemon would build
# it: compile-time checks of record layouts and constants, plus whatever it
# asserts at run time.
function(camutil_add_c_layout_test name source)
  if(CAMUTIL_CONCURRENCY_ONLY)
    return()
  endif()
  add_executable(${name} ${source})
  target_sources(${name} PRIVATE ${CAMUTIL_TEST_SUPPORT_SOURCES})
  target_link_libraries(${name} PRIVATE camutil)
  target_compile_options(${name} PRIVATE -std=c11 -Wall -Wextra -Werror -pedantic)
  add_test(NAME ${name} COMMAND ${name})
endfunction()
