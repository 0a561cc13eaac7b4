# Installing: cmake --install <build> [--prefix P] (DESTDIR honoured) lays the
# program out as a Linux desktop expects it: the program's own folder
# lib/quenlowe holds the program file and its data packs (it finds them beside
# itself), bin/quenlowe is a link to the program file, the desktop entry goes
# to share/applications and the icon drawn with the themes to the hicolor
# icon theme.

set(QUENLOWE_INSTALL_DIR "lib/quenlowe")

# The folder of an earlier install goes first, so that no pack or file that
# this build no longer makes stays beside the program.
install(CODE "file(REMOVE_RECURSE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUENLOWE_INSTALL_DIR}\")")
install(TARGETS quenlowe RUNTIME DESTINATION "${QUENLOWE_INSTALL_DIR}")
install(FILES
  "${QUENLOWE_PACKS_DIR}/Lang_x32.lib" "${QUENLOWE_PACKS_DIR}/Misc1.lib" "${QUENLOWE_PACKS_DIR}/Themes.lib"
  DESTINATION "${QUENLOWE_INSTALL_DIR}")
# A relative link: the tree can be moved as a whole (DESTDIR, packaging).
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(REMOVE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/quenlowe\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/quenlowe\")
  file(CREATE_LINK \"../${QUENLOWE_INSTALL_DIR}/quenlowe\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/quenlowe\" SYMBOLIC)
")
install(FILES "${PROJECT_SOURCE_DIR}/data/desktop/quenlowe.desktop" DESTINATION share/applications)
install(DIRECTORY "${QUENLOWE_ICONS_BUILD_DIR}" DESTINATION share/icons)
