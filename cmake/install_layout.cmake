# The installed layout, the same under every prefix:
#   bin/                         the programs
#   lib/<multiarch>/             libsongvane.so.0, libsongvane-engine.so.0 beside it (the
#                                binding loads the engine from its own folder),
#                                libsongvane-qt.so.0; the -dev links libsongvane.so and
#                                libsongvane-qt.so
#   lib/<multiarch>/qt6/plugins/designer/   the Designer plugin, where Qt's own are
#   lib/<multiarch>/cmake/songvane/         the CMake package
#   lib/<multiarch>/pkgconfig/              songvane.pc, songvane-qt.pc
#   include/songvane/, include/songvane/qt/ the public headers
# <multiarch> is the platform's folder (x86_64-linux-gnu on Debian): the dynamic linker,
# CMake and pkg-config look there under /usr and /usr/local alike.
# (A build folder configured before this layout has "lib" cached: that becomes the
# multiarch folder too; any other value given is kept.)
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR}
                                   OR "$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
    "Object code libraries (lib/<multiarch>)" FORCE)
endif()
include(GNUInstallDirs)
set(SONGVANE_DESIGNER_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/qt6/plugins/designer)

# Installed programs and libraries find ours through paths relative to themselves, so
# that a prefix can be moved. A Debian package (prefix /usr, libraries in the linker's
# own folder) sets none: scripts/package configures with CMAKE_SKIP_INSTALL_RPATH=ON.
file(RELATIVE_PATH songvane_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH songvane_plugin_to_lib /${SONGVANE_DESIGNER_PLUGIN_DIR} /${CMAKE_INSTALL_LIBDIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${songvane_bin_to_lib}")  # programs
set(SONGVANE_LIBRARY_INSTALL_RPATH "$ORIGIN")               # libraries: their siblings
set(SONGVANE_PLUGIN_INSTALL_RPATH "$ORIGIN/${songvane_plugin_to_lib}")

# The packages' components (cmake/install.cmake turns them into Debian packages):
#   runtime     libsongvane0        the core and engine libraries
#   dev         libsongvane-dev     core headers, CMake package, songvane.pc, .so link
#   cli         songvane            the command, the bridge, the IDL printer, their docs
#   qt_runtime  libsongvane-qt0     the Qt front's library
#   qt_dev      libsongvane-qt-dev  its headers, CMake targets, songvane-qt.pc, Designer plugin
#   qt_app      songvane-qt         the Qt player and its desktop files
# A rule with no COMPONENT takes its folder's default (set around add_subdirectory in
# the top CMakeLists.txt); one outside those folders lands in "Unspecified", which
# scripts/package refuses.
