# Installed layout (cmake --install build --prefix <prefix>):
#   <prefix>/lib/zanvo/uninstall.sh   removes what install-manifest.txt beside
#                                     it lists (cmake/ZanvoInstallRecord.cmake)
#   <prefix>/lib/zanvo/<program>      both programs, side by side, with the
#                                     project's shared libraries ($ORIGIN)
#   <prefix>/share/zanvo/             the shipped resources, which the programs
#                                     find from their own place
#   <prefix>/bin/<program>            a link to the program
#   <prefix>/share/applications/      the settings program's desktop entry
#   <prefix>/share/doc/zanvo/         README.md, the documentation
set(ZANVO_INSTALL_DIR lib/zanvo)

# Installs `target` into lib/zanvo/ with a link to it in bin/; it finds the
# project's shared libraries beside itself.
function(zanvo_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} RUNTIME DESTINATION ${ZANVO_INSTALL_DIR})
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/${target}\")
    file(CREATE_LINK \"../${ZANVO_INSTALL_DIR}/${target}\" \"\${bin}/${target}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${bin}/${target}\")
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

# Everything the build put into its resource folder.
install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/ DESTINATION share/zanvo)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/zanvo)
