# What `cmake --install` puts in place, and the Debian package made of it (`cpack -G DEB`): the
# program, its manual, the desktop launcher with the icons drawn from the oven drawing, the
# AppStream metadata and the bash completion. Built without the front ends (KC_FRONTENDS=OFF) it
# is the program with its commands and the modules but the front ends', without the launcher,
# the icons and the metadata, which are the window's.
include(GNUInstallDirs)

set(KC_HOMEPAGE_URL "https://kelvorath-cooking.example" CACHE STRING
  "The project's web site: the package's homepage, and where the AppStream screenshots are")
set(KC_MAINTAINER "Kelvorath Cooking developers <maintainers@kelvorath-cooking.example>"
  CACHE STRING "The Debian package's maintainer")

install(TARGETS kelvcook RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(KC_FRONTENDS)
  # The window front end, opened by the program when the window is used.
  install(TARGETS kc_window LIBRARY DESTINATION ${KC_MODULE_DIR})
  # The terminal front end, opened by the program when it runs in a terminal.
  install(TARGETS kc_terminal_module LIBRARY DESTINATION ${KC_MODULE_DIR})
endif()
# The print service client, opened by the program on its first print to the print service.
install(TARGETS kc_cups LIBRARY DESTINATION ${KC_MODULE_DIR})
# The web page fetch, opened by the program when an import is given a web address.
install(TARGETS kc_fetch LIBRARY DESTINATION ${KC_MODULE_DIR})
# The web server, opened by kelvcook serve.
install(TARGETS kc_serve LIBRARY DESTINATION ${KC_MODULE_DIR})
# The HTML parser, opened by an import of a web page or of a recipe's JSON.
install(TARGETS kc_html LIBRARY DESTINATION ${KC_MODULE_DIR})
# The Latin spelling of other scripts (ICU), opened on the first text that needs it.
install(TARGETS kc_latin LIBRARY DESTINATION ${KC_MODULE_DIR})

# The manual, turned into roff from its scdoc source once the command lines of its synopsis are
# written in, from the options the commands declare (as the usage on a usage error is).
find_program(KC_SCDOC scdoc REQUIRED)
add_executable(kelvcook-synopsis tools/manual/kelvcook_synopsis.cpp)
target_link_libraries(kelvcook-synopsis PRIVATE kc_cli)
set(KC_MANUAL_SOURCE ${CMAKE_BINARY_DIR}/kelvcook.1.scd)
add_custom_command(OUTPUT ${KC_MANUAL_SOURCE}
  COMMAND kelvcook-synopsis ${CMAKE_SOURCE_DIR}/data/kelvcook.1.scd ${KC_MANUAL_SOURCE}
  DEPENDS kelvcook-synopsis ${CMAKE_SOURCE_DIR}/data/kelvcook.1.scd
  COMMENT "Writing the synopsis of the manual from the commands"
  VERBATIM)
set(KC_MANUAL ${CMAKE_BINARY_DIR}/kelvcook.1)
add_custom_command(OUTPUT ${KC_MANUAL}
  COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" ${KC_SCDOC} ${KC_MANUAL_SOURCE} ${KC_MANUAL}
  DEPENDS ${KC_MANUAL_SOURCE}
  COMMENT "Writing the manual kelvcook(1)"
  VERBATIM)
# Installed compressed, as Debian has its manuals: gzip -9n keeps no name and no time stamp, so
# the same manual gives the same bytes.
find_program(KC_GZIP gzip REQUIRED)
set(KC_MANUAL_GZ ${CMAKE_BINARY_DIR}/kelvcook.1.gz)
add_custom_command(OUTPUT ${KC_MANUAL_GZ}
  COMMAND sh -c "\"$0\" -9n < \"$1\" > \"$2\"" ${KC_GZIP} ${KC_MANUAL} ${KC_MANUAL_GZ}
  DEPENDS ${KC_MANUAL}
  COMMENT "Compressing the manual"
  VERBATIM)
add_custom_target(kc_manual ALL DEPENDS ${KC_MANUAL} ${KC_MANUAL_GZ})
install(FILES ${KC_MANUAL_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's documents as Debian has them: the copyright in the machine-readable format and
# the changelog (its newest entry must be this version), compressed likewise; and the lintian
# overrides, with the reasons, for what lintian would otherwise report.
set(KC_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kelvcook)
file(STRINGS ${CMAKE_SOURCE_DIR}/data/debian/changelog KC_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KC_CHANGELOG_TOP MATCHES "^kelvcook \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/debian/changelog begins with '${KC_CHANGELOG_TOP}', "
    "not with an entry for version ${PROJECT_VERSION}")
endif()
set(KC_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${KC_CHANGELOG_GZ}
  COMMAND sh -c "\"$0\" -9n < \"$1\" > \"$2\"" ${KC_GZIP}
    ${CMAKE_SOURCE_DIR}/data/debian/changelog ${KC_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/debian/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(kc_changelog ALL DEPENDS ${KC_CHANGELOG_GZ})
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright ${KC_CHANGELOG_GZ}
  DESTINATION ${KC_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kelvcook)

if(TARGET kc_icons)
  install(FILES data/kelvcook.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(data/kelvcook.metainfo.xml.in ${CMAKE_BINARY_DIR}/kelvcook.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/kelvcook.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${KC_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
install(FILES data/kelvcook.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME kelvcook)

# The Debian package: its library dependencies worked out by dpkg-shlibdeps from what the
# installed programs link, plus the console fonts the window draws with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvcook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KC_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KC_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libunistring is opened by name, so the package's libraries do not name it (libunistring.so.N
# comes with libunistringN).
string(REGEX REPLACE "^libunistring\\.so\\.([0-9]+)$" "libunistring\\1" KC_UNISTRING_PACKAGE
  "${KC_UNISTRING_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "console-data, console-setup-linux, ${KC_UNISTRING_PACKAGE}")
# The long description's lines stay within the 80 columns of Debian's policy, with the space
# each is indented by.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "keyboard-only keeper of cooking recipes for a countertop oven
Kelvorath Cooking keeps cooking recipes (menus) in one append-only text
file. Its main screen is a line drawing of an oven with a twelve-hour
clock; from there you list, show and print menus, or type new ones. It
runs in a window of its own or full screen in a terminal.")
# The files as Debian's own packages have them: CPACK_STRIP_FILES takes the symbols, the script
# the .comment sections (the compiler's name and version) too.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageStrip.cmake)
set(CPACK_KC_STRIP ${CMAKE_STRIP})
include(CPack)

# The installed files checked: validators, the manual and the completion against --help.
add_test(NAME install_files
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/installed_files.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install_files PROPERTIES LABELS install)

# The package built with cpack, installed and removed in a fresh Debian 12 chroot. It needs root
# and the package registry, so only CI registers it (the ci preset), and runs it on its own.
if(KC_PACKAGE_TEST)
  add_test(NAME package_debian12
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/debian12_chroot.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_debian12 PROPERTIES LABELS package TIMEOUT 3600 RUN_SERIAL TRUE
    SKIP_REGULAR_EXPRESSION "^SKIP: ")
endif()
