# The Debian packages, made by CPack's DEB generator from the install components
# (cmake/install_layout.cmake lists them): `cpack -G DEB` in a build folder, or
# scripts/package, which configures a Release build for it. Each component is one
# package; each package gets the machine-readable copyright file and the changelog in
# /usr/share/doc/<package>/, its run-time dependencies from dpkg-shlibdeps, its debug
# symbols in a -dbgsym package, and the libraries an ldconfig trigger.
set(SONGVANE_DEB_MAINTAINER "Songvane developers <maintainers@users.noreply.c-seed-031ecba7.example>")
set(SONGVANE_DEB_REVISION 1)
set(SONGVANE_DEB_VERSION ${PROJECT_VERSION}-${SONGVANE_DEB_REVISION})

set(songvane_deb_packages runtime libsongvane0 dev libsongvane-dev cli songvane)
if(TARGET songvane-qt)
  list(APPEND songvane_deb_packages qt_runtime libsongvane-qt0 qt_dev libsongvane-qt-dev)
endif()
if(TARGET songvane-qt-app)
  list(APPEND songvane_deb_packages qt_app songvane-qt)
endif()

# The changelog, compressed as Debian wants it (gzip -9n: no name, no time stamp).
set(songvane_deb_dir ${PROJECT_BINARY_DIR}/package/debian)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${songvane_deb_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${songvane_deb_dir}/changelog.Debian.gz
  COMMAND gzip -9nc ${songvane_deb_dir}/changelog > ${songvane_deb_dir}/changelog.Debian.gz
  DEPENDS ${songvane_deb_dir}/changelog VERBATIM)
add_custom_target(songvane_deb_changelog ALL DEPENDS ${songvane_deb_dir}/changelog.Debian.gz)

set(songvane_deb_components "")
while(songvane_deb_packages)
  list(POP_FRONT songvane_deb_packages component package)
  list(APPEND songvane_deb_components ${component})
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_FILE_NAME ${package}_${SONGVANE_DEB_VERSION}_amd64.deb)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
    ${songvane_deb_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endwhile()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${songvane_deb_components})
set(CPACK_PACKAGE_NAME songvane)
set(CPACK_PACKAGE_VENDOR "Songvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SONGVANE_DEB_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://songvane.example/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Not CPACK_STRIP_FILES: the -dbgsym split strips each binary after keeping its debug part.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SONGVANE_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE songvane)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SONGVANE_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps finds our own libraries in the build folder, but no package holds them
# there yet: the packages that need them depend on them by component, at exactly this
# version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The command opens libsndfile with dlopen (for a render), so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libsndfile1")
# The engine opens libpulse and SDL2 with dlopen too: without them it plays on silent
# output only, so they are recommended rather than required.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libpulse0, libsdl2-2.0-0")
# The Qt front's CMake file, .pc and headers need Qt's own development files.
set(CPACK_DEBIAN_QT_DEV_PACKAGE_DEPENDS "qt6-base-dev")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_QT_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_QT_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_QT_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)

include(CPack)

cpack_add_component(runtime DISPLAY_NAME "libsongvane0"
  DESCRIPTION "Tracker module player component - run-time libraries
Songvane is an embeddable player for tracker music modules (XM, IT, S3M
and MOD) for C++ programs: a Player control with commands, properties and
events, and an engine that decodes with libopenmpt and plays through the
sound server, SDL2 or silently.
.
This package holds the core library libsongvane.so.0 and the engine library
libsongvane-engine.so.0 that it loads at run time.")
cpack_add_component(dev DISPLAY_NAME "libsongvane-dev" DEPENDS runtime
  DESCRIPTION "Tracker module player component - development files
Songvane is an embeddable player for tracker music modules (XM, IT, S3M
and MOD) for C++ programs.
.
This package holds the public headers (C++17 or later), the CMake package
(find_package(songvane), target songvane::songvane) and songvane.pc.")
cpack_add_component(cli DISPLAY_NAME "songvane" DEPENDS runtime
  DESCRIPTION "Command-line player for tracker music modules
Plays, describes and renders XM, IT, S3M and MOD modules from the terminal
with the Songvane player component, and drives a player from any program
through a JSON-RPC automation bridge on standard input and output.
.
This package holds the songvane command, songvane-automation and
songvane-idl, which prints the automation type library.")
if(TARGET songvane-qt)
  cpack_add_component(qt_runtime DISPLAY_NAME "libsongvane-qt0" DEPENDS runtime
    DESCRIPTION "Tracker module player component - Qt 6 widget library
Songvane is an embeddable player for tracker music modules (XM, IT, S3M
and MOD) for C++ programs.
.
This package holds libsongvane-qt.so.0: the player as a Qt 6 widget with
its windows and dialogs.")
  cpack_add_component(qt_dev DISPLAY_NAME "libsongvane-qt-dev" DEPENDS qt_runtime dev
    DESCRIPTION "Tracker module player component - Qt 6 development files
Songvane is an embeddable player for tracker music modules (XM, IT, S3M
and MOD) for C++ programs.
.
This package holds the Qt front's headers, the CMake target songvane::qt
(find_package(songvane COMPONENTS qt)), songvane-qt.pc and the Qt Designer
plugin that puts the player widget into Designer's widget box.")
endif()
if(TARGET songvane-qt-app)
  cpack_add_component(qt_app DISPLAY_NAME "songvane-qt" DEPENDS qt_runtime
    DESCRIPTION "Desktop player for tracker music modules
Plays XM, IT, S3M and MOD modules on the desktop with the Songvane player
widget: a play list, the song's instruments, and the player's settings.")
endif()
