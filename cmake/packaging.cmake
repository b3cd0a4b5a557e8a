# The Debian package: the app, its desktop entry, its icons in the hicolor theme, its manual
# page and the documents Debian asks for (copyright, changelog). Its library dependencies
# are computed from the libraries the binary links (dpkg-shlibdeps); the fonts the page's
# symbols need and the desktop tools the app calls are named here.
install(TARGETS dovrenik RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/config/dovrenik.desktop DESTINATION share/applications)
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/config/icons/${file}
          DESTINATION share/icons/hicolor/${size}/apps RENAME dovrenik.png)
endforeach()

# Debian keeps the changelog and manual pages compressed at the highest level, without a
# time stamp in the gzip header, so that two builds give the same bytes.
set(package_files ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${package_files}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/dovrenik.1 ${package_files}/dovrenik.1 @ONLY)
foreach(document IN ITEMS changelog dovrenik.1)
  add_custom_command(OUTPUT ${package_files}/${document}.gz
                     COMMAND gzip -9 -n -f -k ${package_files}/${document}
                     DEPENDS ${package_files}/${document})
endforeach()
add_custom_target(package_documents ALL
                  DEPENDS ${package_files}/changelog.gz ${package_files}/dovrenik.1.gz)
install(FILES ${package_files}/dovrenik.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/dovrenik)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION share/lintian/overrides
        RENAME dovrenik)
install(FILES ${package_files}/changelog.gz DESTINATION share/doc/dovrenik
        RENAME changelog.Debian.gz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dovrenik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The first Debian revision of the upstream version: Debian's changelog.Debian.gz then
# belongs to it.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record, replay and script mouse and keyboard input")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "dovrenik records mouse and keyboard input on an X11 desktop as macros and
replays them at a chosen speed and number of passes. It runs scripts in its
own small language, finds template images on the screen, starts runs on
schedules, keeps an execution log and backs its library up to one file.
.
Global hot keys and a small always-on-top mini player control the runs, and
AI agents can drive the desktop through its MCP server on the loopback
interface, guarded by a token.")
set(CPACK_PACKAGE_CONTACT "dovrenik maintainers <maintainers@dovrenik.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "dovrenik maintainers <maintainers@dovrenik.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Added to what dpkg-shlibdeps computes: the fonts that draw the page's symbols and its
# Japanese text.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-color-emoji, fonts-dejavu-core, fonts-droid-fallback")
# The first start asks for these when they are missing; the app runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdotool, wmctrl, zenity | kdialog, libnotify-bin")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
