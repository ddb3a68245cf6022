# zanvo_package_tests(<name> <dir> LIBS <targets...> [LABELS <labels...>])
#
# Builds every <dir>/*_test.cpp into one GoogleTest program <name>_test and
# registers its tests with CTest, each with a 120-second timeout. Tests find
# their fixtures through ZANVO_SOURCE_DIR and write scratch files below
# ZANVO_TEST_TMPDIR.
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
  gtest_discover_tests(${name}_test
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 120
    ENVIRONMENT "ZANVO_TEST_TMPDIR=${PROJECT_BINARY_DIR}/test-tmp")
endfunction()
