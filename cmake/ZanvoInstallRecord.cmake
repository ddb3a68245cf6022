# The install's record of the files it wrote, which lib/zanvo/uninstall.sh
# removes: lib/zanvo/install-manifest.txt, one path a line, relative to the
# prefix (DESTDIR left out), the record itself included. Included last, so
# that it runs after every other install rule.
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/")
  string(LENGTH "${root}" rootLength)
  set(record "${root}lib/zanvo/install-manifest.txt")
  set(lines "lib/zanvo/install-manifest.txt\n")
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    string(SUBSTRING "${file}" 0 ${rootLength} head)
    if(head STREQUAL root)
      string(SUBSTRING "${file}" ${rootLength} -1 relative)
      string(APPEND lines "${relative}\n")
    endif()
  endforeach()
  file(WRITE "${record}" "${lines}")
  message(STATUS "Installing: ${record}")
]])
