# The Debian package: both programs, the desktop entry, icon, AppStream metadata and the
# language files, with the run-time dependencies declared. scripts/package.sh builds it.

# Reference copies of the shipped languages for translators (the programs carry their own).
install(FILES ${PROJECT_SOURCE_DIR}/DesignSystem/Sprachen/de.json ${PROJECT_SOURCE_DIR}/DesignSystem/Sprachen/en.json
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/larkspur/Sprachen)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/larkspur)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME larkspur)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Larkspur is a lean editor for HTML, CSS, JavaScript and PHP. It colours the code, indents every
new line to the nesting of tags and braces, re-indents a whole page with one command, and shows
the page beside the code as you type, with the site's own stylesheets, images and fonts. Text
typed into the rendered page goes back into the source.")
set(CPACK_PACKAGE_CONTACT "Larkspur developers <${LARKSPUR_FEEDBACK_ADDRESS}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
# The shared libraries are found by dpkg-shlibdeps; the web engine's helper process, the Qt
# translations and a keyring are not linked, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, qt6-wayland")
include(CPack)
