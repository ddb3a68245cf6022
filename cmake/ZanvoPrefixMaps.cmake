# The same sources and flags give the same installed bytes wherever the
# clone and its build folder are: file names (__FILE__, debug information)
# are written relative to them. Each folder is mapped with and without the
# trailing slash, since the compiler's working folder (DW_AT_comp_dir) is the
# build folder itself, and also as the system resolves it, where a link
# leads there. Clang takes the longest prefix that matches, GCC the last
# given: given shortest first, both pick the same one, also for a build
# folder beside the sources whose name begins with theirs.
# moc's files include each header by its path under an include folder
# (ZanvoMac3/shell/x.h), not by one relative to the moc file: that one
# climbs out of the build folder into the sources, differs when the build
# folder is outside them, and the compiler records it.
function(zanvo_map_file_prefixes)
  set(CMAKE_AUTOMOC_PATH_PREFIX ON PARENT_SCOPE)
  set(maps)
  foreach(folder IN ITEMS "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
    if(folder STREQUAL PROJECT_SOURCE_DIR)
      set(bare .)
      set(slashed "")
    else()
      set(bare build)
      set(slashed build/)
    endif()
    file(REAL_PATH "${folder}" resolved)
    foreach(path IN ITEMS "${folder}" "${resolved}")
      string(LENGTH "${path}" length)
      math(EXPR padded "100000 + ${length}")
      math(EXPR padded_slash "100001 + ${length}")
      list(APPEND maps "${padded}=${path}=${bare}" "${padded_slash}=${path}/=${slashed}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES maps)
  list(SORT maps)
  foreach(map IN LISTS maps)
    string(REGEX REPLACE "^[0-9]+=" "" map "${map}")
    add_compile_options(-ffile-prefix-map=${map})
  endforeach()
endfunction()
