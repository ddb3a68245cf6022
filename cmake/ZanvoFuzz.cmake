# zanvo_fuzz_target(<name> <source> LIBS <targets...> [SEEDS <files...>] [SEED_PREFIX <text>])
#
# One libFuzzer program <build>/fuzz/<name>, built by the target
# zanvo_fuzzers (`make fuzz`; ZANVO_FUZZ=ON, clang). Its seed corpus,
# <build>/corpus/<name>, starts with the SEEDS files; SEED_PREFIX goes before
# each seed's bytes for targets whose first byte picks a mode (text seeds
# only: CMake strings hold no NUL).
#
# At the end of configuring, <build>/fuzz/targets lists every target, one a
# line: `make fuzz` runs those and fails on one that was not built. A
# *_fuzz.cpp in the source tree that no target builds stops the configuring.
if(ZANVO_FUZZ)
  add_custom_target(zanvo_fuzzers)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zanvo_write_fuzz_list)
endif()

function(zanvo_write_fuzz_list)
  get_property(names GLOBAL PROPERTY ZANVO_FUZZ_TARGETS)
  get_property(sources GLOBAL PROPERTY ZANVO_FUZZ_SOURCES)
  if(NOT names)
    message(FATAL_ERROR "ZANVO_FUZZ is on but no fuzz target was defined")
  endif()
  # The build folders of the Makefile (build, build-asan …) sit in the tree.
  file(GLOB_RECURSE found LIST_DIRECTORIES false ${PROJECT_SOURCE_DIR}/*_fuzz.cpp)
  list(FILTER found EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/build[^/]*/")
  list(REMOVE_ITEM found ${sources})
  if(found)
    list(JOIN found ", " found)
    message(FATAL_ERROR "fuzz sources without a zanvo_fuzz_target: ${found}")
  endif()
  list(JOIN names "\n" text)
  file(WRITE ${PROJECT_BINARY_DIR}/fuzz/targets "${text}\n")
endfunction()

function(zanvo_fuzz_target name source)
  if(NOT ZANVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SEED_PREFIX" "LIBS;SEEDS" ${ARGN})
  add_executable(${name} ${source})
  get_filename_component(source ${source} ABSOLUTE)
  set_property(GLOBAL APPEND PROPERTY ZANVO_FUZZ_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY ZANVO_FUZZ_SOURCES ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  add_dependencies(zanvo_fuzzers ${name})
  set(corpus ${PROJECT_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  foreach(seed IN LISTS ARG_SEEDS)
    get_filename_component(seed_name ${seed} NAME)
    if(DEFINED ARG_SEED_PREFIX)
      file(READ ${seed} content)
      file(WRITE ${corpus}/${seed_name} "${ARG_SEED_PREFIX}${content}")
    else()
      file(COPY ${seed} DESTINATION ${corpus})
    endif()
  endforeach()
endfunction()
