# The Debian package: the app, its desktop entry and its icons in the hicolor theme. The
# package's dependencies are computed from the libraries the binary links (dpkg-shlibdeps).
install(TARGETS dovrenik RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/config/dovrenik.desktop DESTINATION share/applications)
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/config/icons/${file}
          DESTINATION share/icons/hicolor/${size}/apps RENAME dovrenik.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dovrenik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "マウス・キーボード自動化ツール")
set(CPACK_PACKAGE_CONTACT "dovrenik")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
include(CPack)
