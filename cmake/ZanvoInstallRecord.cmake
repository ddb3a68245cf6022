# The install's record of the files it wrote, which lib/zanvo/uninstall.sh
# removes: lib/zanvo/install-manifest.txt, one path a line, relative to the
# prefix, the record itself included; a file outside the prefix (IBus's
# component file in IBus's own folder) by its absolute path. The list it is
# made from holds the files' final paths, without DESTDIR, as CMake's own
# rules add them. Included last, so that it runs after every other install
# rule. A package build (ZANVO_PACKAGE_BUILD) writes none: its package
# manager keeps the list of its files.
# The information file with the version, once the programs it announces are
# in place (cmake/ZanvoInstall.cmake).
if(TARGET zanvo_installed)
  install(FILES ${PROJECT_BINARY_DIR}/resources/Info.plist DESTINATION share/zanvo)
endif()
install(CODE [[
 if(NOT ZANVO_PACKAGE_BUILD)
  set(root "${CMAKE_INSTALL_PREFIX}/")
  string(LENGTH "${root}" rootLength)
  set(record "$ENV{DESTDIR}${root}lib/zanvo/install-manifest.txt")
  set(lines "lib/zanvo/install-manifest.txt\n")
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    string(SUBSTRING "${file}" 0 ${rootLength} head)
    if(head STREQUAL root)
      string(SUBSTRING "${file}" ${rootLength} -1 relative)
      string(APPEND lines "${relative}\n")
    elseif(file MATCHES "/zanvomac3\\.xml$")
      string(APPEND lines "${file}\n")
    endif()
  endforeach()
  file(WRITE "${record}" "${lines}")
  message(STATUS "Installing: ${record}")
 endif()

  # A component file where IBus does not look by itself.
  set(zanvo_searched "$ENV{IBUS_COMPONENT_PATH}")
  if(zanvo_searched STREQUAL "")
    set(zanvo_searched "${ZANVO_IBUS_OWN_COMPONENTS}")
  endif()
  string(REPLACE ":" ";" zanvo_searched "${zanvo_searched}")
  # list(FIND): IN_LIST needs a policy the install script does not set.
  list(FIND zanvo_searched "${ZANVO_COMPONENT_FOLDER}" zanvo_found)
  if(zanvo_found EQUAL -1)
    message(NOTICE "
IBus reads its components from ${ZANVO_IBUS_OWN_COMPONENTS} only, unless the
daemon's environment names the folders in IBUS_COMPONENT_PATH. For this
install the daemon needs
  IBUS_COMPONENT_PATH=${ZANVO_IBUS_OWN_COMPONENTS}:${ZANVO_COMPONENT_FOLDER}
and its cache written again with it:
  env IBUS_COMPONENT_PATH=${ZANVO_IBUS_OWN_COMPONENTS}:${ZANVO_COMPONENT_FOLDER} ibus write-cache
then \"ibus restart\" where a session's IBus daemon runs (where none runs, as at a
console before the first login, the next daemon reads the cache as it starts).
README.md says how under \"Installed for one user\".")
  endif()
]])
