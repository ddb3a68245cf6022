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
#   CMAKE_UNITY_BUILD    CMake's own switch: compiles each target's files in
#                        batches (CMAKE_UNITY_BUILD_BATCH_SIZE, 8 unless
#                        given; CI asks for 16) per translation unit, so the
#                        headers they share are read once per batch. CI turns it on;
#                        zanvo_unity_exceptions() keeps out the files that
#                        cannot share a unit.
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

# zanvo_all_targets(<out>): every target the project's folders define, in
# folder order.
function(zanvo_all_targets out)
  set(all)
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
  endwhile()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# zanvo_tune_test_programs(): called once every folder has been added. A test
# program is an executable that links GoogleTest directly. All of them share
# one precompiled header, made by zanvo_test_pch: compiling it once per
# program cost more than it saved. A header made with other flags than its
# user's is not taken (GCC warns, -Winvalid-pch), so every test program gets
# the flags that differ between them (-fPIC, which Qt's targets add; -O0;
# -pthread, which GLib's targets add and clang checks against the header).
function(zanvo_tune_test_programs)
  set(programs)
  zanvo_all_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND libs MATCHES "GTest::")
      list(APPEND programs ${target})
    endif()
  endforeach()
  if(NOT programs)
    return()
  endif()
  set(flags -fPIC -pthread)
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

# zanvo_unity_exceptions(): called once every folder has been added. In a
# unity build, files of one target share a translation unit, and with it
# their unnamed namespaces. These files define a file-local name that another
# file of their target defines too, so they are compiled on their own (paths
# from the project's root). So is every file that includes an Xlib header:
# Xlib defines macros (Status, Bool, None) that break Qt's and the other
# files' headers read after it in the same unit; and every file that several
# targets compile (below). A plain build never shares units, so a new clash
# shows only in a unity build (`cmake -DCMAKE_UNITY_BUILD=ON`, as CI builds):
# add the newer file here, or give the name a file-specific spelling.
set(ZANVO_COMPILED_ALONE
  cloud/cloud_protocol.cpp                          # invalid()
  cloud/http_cloud_database.cpp                     # kChunk
  cloud/record_codec.cpp                            # invalid()
  config/dbus_roundtrip_test.cpp                    # kCommands, kReplies
  engine/database/word_lookup_test.cpp              # zhong, guo
  engine/inputstrategy/shuangpin.cpp                # kLongestPrefix, kHighestKey
  engine/inputstrategy/t9_strategy.cpp              # kLongestPrefix, append()
  platform/desk/notifications.cpp                   # kPath, kInterface
  platform/desk/screen_reader.cpp                   # kService, kPath
  platform/desk/sleep_monitor.cpp                   # kPath
  tables/f2d_test.cpp                               # table()
  tables/little_common_dbus_test.cpp                # kCommands
  tables/little_common_test.cpp                     # kCommands
  tables/model_manager_test.cpp                     # kChannel
  tables/phrase_importer_test.cpp                   # RecordingUi
  tables/phrase_text.cpp                            # splitFields()
  tables/user_dict_file_test.cpp                    # Words
  tables/vcard_contact_store.cpp                    # toUtf8()
  tools/data/char_table_test.cpp                    # word()
  tools/data/mo_catalog.cpp                         # lower()
  tools/data/word_segmenter.cpp                     # decode(), isHan()
  tools/host/shipped_tables_test.cpp                # describe()
  ZanvoMac3/shell/x11_event_tap_test.cpp            # testing:: (another file has shell::testing)
  ZanvoMac3Setting/backup/backup_restore_test.cpp   # kClosingWords, kWav
  ZanvoMac3Setting/cloudui/cloud_problem.cpp        # namespace text
  ZanvoMac3Setting/editors/custom_controller.cpp    # q()
  ZanvoMac3Setting/exchange/upload_controller.cpp   # q()
  ZanvoMac3Setting/exchange/upload_model.cpp        # q(), text
  ZanvoMac3Setting/exchange/zv_cloud_controller_view.cpp # q()
  ZanvoMac3Setting/exchange/zv_cloud_controller_view_test.cpp # settle()
  ZanvoMac3Setting/exchange/zv_cloud_download_test.cpp # kScheme
  ZanvoMac3Setting/exchange/zv_cloud_model.cpp      # q(), text
  ZanvoMac3Setting/panes/sec_pri_model.cpp          # q()
  ZanvoMac3Setting/panes/ui_setting_model_test.cpp  # RecordingPreview
  ZanvoMac3Setting/panes/uninstaller.cpp            # q()
  ZanvoMac3Setting/testing/settings_screenshot_test.cpp # Answering
)
function(zanvo_unity_exceptions)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  set(alone)
  foreach(file IN LISTS ZANVO_COMPILED_ALONE)
    list(APPEND alone ${PROJECT_SOURCE_DIR}/${file})
  endforeach()
  # Every target with its C++ files, as absolute paths.
  set(entries)
  set(seen)
  set(shared)
  zanvo_all_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.cpp$")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
        # A file that several static libraries compile (the test support
        # of engine/testing/): alone, the linker takes one library's copy
        # of it; in a batch, it pulls in the batch's other files twice.
        if(path IN_LIST seen)
          list(APPEND shared ${path})
        endif()
        list(APPEND seen ${path})
        list(APPEND entries "${target}|${path}")
      endif()
    endforeach()
  endforeach()
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 path)
    set(skip OFF)
    if(path IN_LIST alone OR path IN_LIST shared)
      set(skip ON)
    elseif(EXISTS ${path})
      file(STRINGS ${path} xlib REGEX "^#include <X11/" LIMIT_COUNT 1)
      if(xlib)
        set(skip ON)
      endif()
    endif()
    if(skip)
      set_source_files_properties(${path} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
