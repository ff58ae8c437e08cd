# What `cmake --install` puts under the prefix:
#   bin/      songvane, songvane-qt (their own folders install them)
#   lib/      libsongvane.so, libsongvane-engine.so beside it (the binding looks for
#             the engine in its own folder), libsongvane-qt.so when the Qt front is built
#   include/songvane/   the public headers
#   lib/cmake/songvane/ the CMake package: find_package(songvane) gives songvane::songvane
#   lib/pkgconfig/songvane.pc
#   share/applications/songvane-qt.desktop
# Everything goes to lib/, not a multiarch folder: the programs find their libraries
# through $ORIGIN/../lib.
include(CMakePackageConfigHelpers)

set(songvane_cmake_dir lib/cmake/songvane)

# The public headers use C++20; a consumer of the package gets that with the target.
target_compile_features(songvane INTERFACE cxx_std_20)

install(TARGETS songvane EXPORT songvaneTargets LIBRARY DESTINATION lib)
install(TARGETS songvane-engine LIBRARY DESTINATION lib)
if(TARGET songvane-qt)
  install(TARGETS songvane-qt LIBRARY DESTINATION lib)
endif()
# The Qt front's public headers (include/songvane/qt/) are not installed yet, as the Qt
# front's library is installed without a package of its own.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/songvane DESTINATION include
  FILES_MATCHING PATTERN "*.h" PATTERN "qt" EXCLUDE)

install(EXPORT songvaneTargets NAMESPACE songvane:: DESTINATION ${songvane_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/songvaneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/songvaneConfig.cmake INSTALL_DESTINATION ${songvane_cmake_dir})
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/songvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/songvaneConfig.cmake
  ${CMAKE_BINARY_DIR}/package/songvaneConfigVersion.cmake DESTINATION ${songvane_cmake_dir})

configure_file(${CMAKE_CURRENT_LIST_DIR}/songvane.pc.in ${CMAKE_BINARY_DIR}/package/songvane.pc
  @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/songvane.pc DESTINATION lib/pkgconfig)

# `cpack` in the build folder makes a tarball of the tree above and a Debian package
# that installs it under /usr.
set(CPACK_PACKAGE_NAME songvane)
set(CPACK_PACKAGE_VENDOR "Songvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Embeddable player component for tracker music modules (XM, IT, S3M, MOD)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Songvane developers")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The run-time libraries (libopenmpt, SDL2, inih, Qt) come from what the binaries link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
