# zanvo_fuzz_target(<name> <source> LIBS <targets...> [SEEDS <files...>] [SEED_PREFIX <text>])
#
# One libFuzzer program <build>/fuzz/<name>, built by the target
# zanvo_fuzzers (`make fuzz`; ZANVO_FUZZ=ON, clang). Its seed corpus,
# <build>/corpus/<name>, starts with the SEEDS files; SEED_PREFIX goes before
# each seed's bytes for targets whose first byte picks a mode (text seeds
# only: CMake strings hold no NUL).
if(ZANVO_FUZZ)
  add_custom_target(zanvo_fuzzers)
endif()

function(zanvo_fuzz_target name source)
  if(NOT ZANVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SEED_PREFIX" "LIBS;SEEDS" ${ARGN})
  add_executable(${name} ${source})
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
