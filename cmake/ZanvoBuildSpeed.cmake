# How fast the tree builds: the linker, the debug information and the test
# programs' compile options. The defaults keep a developer's build as it was
# (full debug information, optimized tests); CI (.ci/run) asks for less,
# because on a 2-core machine compiling is most of its time.
#
#   ZANVO_LINKER         auto (mold, then lld, then the compiler's own), or a
#                        name for -fuse-ld=, or "default"
#   ZANVO_DEBUG_INFO     full (the build type's), lines (enough for a
#                        sanitizer's stack trace with file and line) or none
#   ZANVO_TEST_OPTIMIZE  OFF compiles the test programs' own files at -O0;
#                        the libraries they test keep the build type's level
#   ZANVO_TEST_PCH       GoogleTest and GoogleMock as one precompiled header
#                        of every test program
include(CheckLinkerFlag)

set(ZANVO_LINKER auto CACHE STRING "Linker for -fuse-ld= (auto: mold, then lld; default: the compiler's)")
set(ZANVO_DEBUG_INFO full CACHE STRING "Debug information: full, lines or none")
set_property(CACHE ZANVO_DEBUG_INFO PROPERTY STRINGS full lines none)
option(ZANVO_TEST_OPTIMIZE "Optimize the test programs' own code as the build type says" ON)
option(ZANVO_TEST_PCH "Precompile GoogleTest and GoogleMock for each test program" ON)

if(ZANVO_LINKER STREQUAL "auto")
  foreach(linker mold lld)
    check_linker_flag(CXX -fuse-ld=${linker} ZANVO_HAVE_LD_${linker})
    if(ZANVO_HAVE_LD_${linker})
      add_link_options(-fuse-ld=${linker})
      break()
    endif()
  endforeach()
elseif(NOT ZANVO_LINKER STREQUAL "default")
  add_link_options(-fuse-ld=${ZANVO_LINKER})
endif()

# After the build type's -g, so these win.
if(ZANVO_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
elseif(ZANVO_DEBUG_INFO STREQUAL "lines")
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
elseif(NOT ZANVO_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "ZANVO_DEBUG_INFO is full, lines or none, not ${ZANVO_DEBUG_INFO}")
endif()

# zanvo_tune_test_programs(): called once every folder has been added. A test
# program is an executable that links GoogleTest directly. All of them share
# one precompiled header, made by zanvo_test_pch: compiling it once per
# program cost more than it saved. A header made with other flags than its
# user's is not taken (GCC warns, -Winvalid-pch), so every test program gets
# the flags that differ between them (-fPIC, which Qt's targets add; -O0).
function(zanvo_tune_test_programs)
  set(programs)
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(libs ${target} LINK_LIBRARIES)
      if(type STREQUAL "EXECUTABLE" AND libs MATCHES "GTest::")
        list(APPEND programs ${target})
      endif()
    endforeach()
  endwhile()
  if(NOT programs)
    return()
  endif()
  set(flags -fPIC)
  if(NOT ZANVO_TEST_OPTIMIZE)
    list(APPEND flags -O0)
  endif()
  if(ZANVO_TEST_PCH)
    set(source ${PROJECT_BINARY_DIR}/zanvo_test_pch.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own translation unit.\n")
    add_library(zanvo_test_pch OBJECT ${source})
    target_link_libraries(zanvo_test_pch PRIVATE GTest::gmock GTest::gtest Threads::Threads)
    target_compile_options(zanvo_test_pch PRIVATE ${flags})
    target_precompile_headers(zanvo_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  foreach(target IN LISTS programs)
    target_compile_options(${target} PRIVATE ${flags})
    if(ZANVO_TEST_PCH)
      target_precompile_headers(${target} REUSE_FROM zanvo_test_pch)
    endif()
  endforeach()
endfunction()
