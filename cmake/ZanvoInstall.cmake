# Installed layout (cmake --install build --prefix <prefix>):
#   <prefix>/lib/zanvo/<program>      both programs, side by side, with the
#                                     project's shared libraries ($ORIGIN),
#                                     stripped unless ZANVO_INSTALL_STRIP is off
#   <prefix>/lib/zanvo/uninstall.sh   removes what install-manifest.txt beside
#                                     it lists (cmake/ZanvoInstallRecord.cmake);
#                                     neither in a build for a distribution
#                                     package (ZANVO_PACKAGE_BUILD), whose
#                                     files its package manager removes
#   <prefix>/bin/<program>            a link to the program
#   <prefix>/share/zanvo/             the shipped resources, which the programs
#                                     find from their own place
#   <prefix>/share/applications/      the settings program's desktop entry
#   <prefix>/share/doc/zanvo/         README.md and docs/, the documentation
#   zanvomac3.xml, IBus's component file (ZanvoMac3/CMakeLists.txt): in
#   IBus's own folder for the prefixes /usr and /usr/local, which every
#   daemon reads; in <prefix>/share/ibus/component/ for any other prefix,
#   where a daemon started with IBUS_COMPONENT_PATH naming it finds it. The
#   cache variable ZANVO_IBUS_COMPONENT_DIR, or an environment variable of
#   that name at install time, chooses another folder.
# DESTDIR applies to all of them. Nothing is written when any of the folders
# cannot be written.
set(ZANVO_INSTALL_DIR lib/zanvo)

option(ZANVO_INSTALL_STRIP
  "cmake --install strips the programs and libraries (off for packaging tools that strip themselves)" ON)
# A distribution package's files are its package manager's: the install leaves
# out the uninstall script and its record, and the settings program's 卸载
# says that the package manager removes the program.
option(ZANVO_PACKAGE_BUILD
  "A build for a distribution package: no uninstall script or install record; the package manager uninstalls" OFF)
pkg_get_variable(IBUS_PKGDATADIR ibus-1.0 pkgdatadir)
# Builds configured when IBus's folder was the default for every prefix keep
# it in their cache: back to the default.
get_property(help CACHE ZANVO_IBUS_COMPONENT_DIR PROPERTY HELPSTRING)
if(help STREQUAL "Where cmake --install puts the IBus component file (the environment variable overrides it)"
   AND ZANVO_IBUS_COMPONENT_DIR STREQUAL "${IBUS_PKGDATADIR}/component")
  unset(ZANVO_IBUS_COMPONENT_DIR CACHE)
endif()
set(ZANVO_IBUS_COMPONENT_DIR "" CACHE PATH
  "Where cmake --install puts the IBus component file; empty: IBus's folder for /usr and /usr/local, <prefix>/share/ibus/component otherwise")

# The first install rule: the component file's folder, the check that every
# folder can be written, stripping.
install(CODE "
  set(ZANVO_IBUS_OWN_COMPONENTS \"${IBUS_PKGDATADIR}/component\")
  set(ZANVO_COMPONENT_FOLDER \"${ZANVO_IBUS_COMPONENT_DIR}\")
  if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)
    set(CMAKE_INSTALL_DO_STRIP ${ZANVO_INSTALL_STRIP})
  endif()
  # The build's choice; cmake -DZANVO_PACKAGE_BUILD=ON -P cmake_install.cmake
  # stages a package's files from any build (the tests do).
  if(NOT DEFINED ZANVO_PACKAGE_BUILD)
    set(ZANVO_PACKAGE_BUILD ${ZANVO_PACKAGE_BUILD})
  endif()")
install(CODE [[
  if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
    message(FATAL_ERROR "The prefix ${CMAKE_INSTALL_PREFIX} is no absolute path: the component file and the "
      "desktop entry name the installed programs by it. Nothing was installed.")
  endif()
  string(REGEX REPLACE "(.)/+$" "\\1" zanvo_prefix "${CMAKE_INSTALL_PREFIX}")
  if(NOT "$ENV{ZANVO_IBUS_COMPONENT_DIR}" STREQUAL "")
    set(ZANVO_COMPONENT_FOLDER "$ENV{ZANVO_IBUS_COMPONENT_DIR}")
  elseif(ZANVO_COMPONENT_FOLDER STREQUAL "")
    if(zanvo_prefix STREQUAL "/usr" OR zanvo_prefix STREQUAL "/usr/local")
      set(ZANVO_COMPONENT_FOLDER "${ZANVO_IBUS_OWN_COMPONENTS}")
    else()
      set(ZANVO_COMPONENT_FOLDER "${zanvo_prefix}/share/ibus/component")
    endif()
  endif()
  foreach(folder "${zanvo_prefix}/lib/zanvo" "${zanvo_prefix}/bin" "${zanvo_prefix}/share/zanvo"
                 "${zanvo_prefix}/share/applications" "${zanvo_prefix}/share/doc/zanvo" "${ZANVO_COMPONENT_FOLDER}")
    # The folder, or the nearest one above it that exists, must be writable.
    get_filename_component(probe "$ENV{DESTDIR}${folder}" ABSOLUTE)
    while(NOT EXISTS "${probe}" AND NOT probe STREQUAL "/")
      get_filename_component(probe "${probe}" DIRECTORY)
    endwhile()
    execute_process(COMMAND test -d "${probe}" -a -w "${probe}" RESULT_VARIABLE unwritable)
    if(unwritable)
      message(FATAL_ERROR "Cannot write into ${probe} (for $ENV{DESTDIR}${folder}); nothing was installed. "
        "Install as root (sudo cmake --install build), or into a prefix of your own "
        "(cmake --install build --prefix ~/.local) and point your IBus daemon at it "
        "as README.md says under \"Installed for one user\".")
    endif()
  endforeach()
]])

# Everything the install takes from the build: `cmake --build build --target
# zanvo_installed` builds only that (scripts/check-reproducible does).
add_custom_target(zanvo_installed)
foreach(part zanvo_resources shipped_data)
  if(TARGET ${part})
    add_dependencies(zanvo_installed ${part})
  endif()
endforeach()

# What the install takes from the build: an install without any of it fails
# before it writes, naming what is missing. The programs' targets write the
# resources; the language data is the shipped_data target's, where the build
# has one.
get_property(shipped_files GLOBAL PROPERTY ZANVO_SHIPPED_DATA_FILES)
install(CODE "
  set(missing)
  set(missing_data)
  foreach(file Info.plist vk_to_us.plist)
    if(NOT EXISTS \"${PROJECT_BINARY_DIR}/resources/\${file}\")
      list(APPEND missing \"${PROJECT_BINARY_DIR}/resources/\${file}\")
    endif()
  endforeach()
  if(NOT EXISTS \"$<TARGET_FILE:write_ibus_component>\")
    list(APPEND missing \"$<TARGET_FILE:write_ibus_component>\")
  endif()
  set(shipped \"${shipped_files}\")
  foreach(file IN LISTS shipped)
    if(NOT EXISTS \"${PROJECT_BINARY_DIR}/resources/\${file}\")
      list(APPEND missing_data \"\${file}\")
    endif()
  endforeach()
  if(missing_data)
    string(REPLACE \";\" \", \" missing_data \"\${missing_data}\")
    message(FATAL_ERROR \"The language data is missing from ${PROJECT_BINARY_DIR}/resources (\${missing_data}): \"
      \"build it (cmake --build ${PROJECT_BINARY_DIR} --target zanvo_installed) before installing. Nothing was installed.\")
  endif()
  if(missing)
    string(REPLACE \";\" \", \" missing \"\${missing}\")
    message(FATAL_ERROR \"Missing from the build: \${missing}. Build what the install takes \"
      \"(cmake --build ${PROJECT_BINARY_DIR} --target zanvo_installed) before installing. Nothing was installed.\")
  endif()")

# Installs `target` into lib/zanvo/ with a link to it in bin/; it finds the
# project's shared libraries beside itself.
function(zanvo_install_program target)
  add_dependencies(zanvo_installed ${target})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} RUNTIME DESTINATION ${ZANVO_INSTALL_DIR})
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/${target}\")
    file(CREATE_LINK \"../${ZANVO_INSTALL_DIR}/${target}\" \"\${bin}/${target}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/bin/${target}\")
    message(STATUS \"Installing: \${bin}/${target} -> ../${ZANVO_INSTALL_DIR}/${target}\")")
endfunction()

# The project's shared libraries a program links (ZanvoPlist, ZanvoEngine),
# once each.
function(zanvo_install_libraries)
  foreach(library IN LISTS ARGN)
    get_property(done GLOBAL PROPERTY ZANVO_INSTALLED_${library})
    if(NOT done)
      set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${library} LIBRARY DESTINATION ${ZANVO_INSTALL_DIR})
      set_property(GLOBAL PROPERTY ZANVO_INSTALLED_${library} TRUE)
    endif()
  endforeach()
endfunction()

# Everything the build put into its resource folder. The information file
# comes last (cmake/ZanvoInstallRecord.cmake): a running input method that
# sees its version change starts the installed program, which must be there.
install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/ DESTINATION share/zanvo
        PATTERN Info.plist EXCLUDE)
# The documentation as the sources lay it out, so that the links and
# pictures its pages name are where the pages look for them.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/zanvo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/zanvo/docs)
