# Every test has a time limit, so that a deadlock fails in minutes instead of
# holding CI until its own limit. CTest reads its default limit from
# DartConfiguration.tcl in the build folder: it holds for every test, however
# it is added, that sets no TIMEOUT of its own. Tests are single GoogleTest
# cases (or whole programs, below); the slowest take seconds, a few times
# that under the sanitizers.
# No limit is below twice the tests' shared wait (kWaitLimitMs of
# engine/testing/wait_limit.h): a wait that fails and the teardown after
# it end within the limit, so that the test prints why it failed.
set(ZANVO_TEST_TIMEOUT 120 CACHE STRING "Seconds a test may run before CTest stops it")
file(WRITE ${PROJECT_BINARY_DIR}/DartConfiguration.tcl "TimeOut: ${ZANVO_TEST_TIMEOUT}\n")

# A test that takes tens of seconds says so with COST: on a fresh clone
# CTest has no times of its own and starts tests by COST, longest first, so
# that none of them starts last and holds the end of a run on two
# processors.

# ZANVO_TEST_WHOLE_PROGRAMS (set by the Makefile's sanitizer targets and by
# CI) runs each GoogleTest program as one CTest test, its cases one after
# another in one process as GoogleTest runs them: a test process spends
# longer starting its libraries, data and Qt than most cases take, which one
# process per case paid some 1,500 times. Without it (a developer's
# `make test`) each case runs alone and reports on its own line. A whole
# program may run for minutes, hence a limit of its own
# (cmake/ZanvoWholeProgramLimits.cmake): a hang costs a few times the
# program's usual time, not the slowest program's.
option(ZANVO_TEST_WHOLE_PROGRAMS "Run each GoogleTest program as one CTest test" OFF)
include(${CMAKE_CURRENT_LIST_DIR}/ZanvoWholeProgramLimits.cmake)

# zanvo_fail_without_cases(<test...>)
#
# A GoogleTest program whose filter matches no case runs nothing and exits
# 0: a suite renamed out of its share would pass unseen. These tests (each
# a program run with --gtest_filter) fail when the program ran no case.
function(zanvo_fail_without_cases)
  set_tests_properties(${ARGN} PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests\\.")
endfunction()

# zanvo_discover_tests(<program> PROPERTIES <name value...> [ENVIRONMENT <var=value...>])
#
# Registers the program's GoogleTest cases, each a CTest test, or the whole
# program as one test named <program> under ZANVO_TEST_WHOLE_PROGRAMS.
function(zanvo_discover_tests program)
  if(NOT ZANVO_TEST_WHOLE_PROGRAMS)
    # Listing a sanitized program's tests on a loaded machine takes longer
    # than CMake's 5 s; every discovery allows 60.
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${ARGN})
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "PROPERTIES;ENVIRONMENT" ${ARGN})
  add_test(NAME ${program} COMMAND ${program})
  set_tests_properties(${program} PROPERTIES ${ARG_PROPERTIES})
  zanvo_whole_program_limit(${program} limit)
  set_tests_properties(${program} PROPERTIES TIMEOUT ${limit})
  if(ARG_ENVIRONMENT)
    set_tests_properties(${program} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()

# zanvo_package_tests(<name> <dir> LIBS <targets...> [LABELS <labels...>])
#
# Builds every <dir>/*_test.cpp into one GoogleTest program <name>_test and
# registers its tests with CTest. Tests find their fixtures through
# ZANVO_SOURCE_DIR and write scratch files below ZANVO_TEST_TMPDIR.
function(zanvo_package_tests name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_test ${sources})
  target_link_libraries(${name}_test PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name}_test PRIVATE
    ZANVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZANVO_BUILD_DIR="${PROJECT_BINARY_DIR}")
  zanvo_discover_tests(${name}_test
    PROPERTIES LABELS "${ARG_LABELS}"
    ENVIRONMENT "ZANVO_TEST_TMPDIR=${PROJECT_BINARY_DIR}/test-tmp")
endfunction()
