# The Debian package of both programs, made by CPack from the install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tilvex)
set(CPACK_PACKAGE_VENDOR OstrandIT)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "OstrandIT <tilvex@ostrand.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut a picture into a grid of tiles with mosaic pages")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_SOURCE_DIR}/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://ostrand.example/tilvex)
# The libraries the programs link come from dpkg-shlibdeps; what they only
# use when present is recommended: Qt's Russian texts for its own dialogs and
# buttons, and the fonts that metafile text is drawn with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TILVEX_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core")
else()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
endif()

include(CPack)
