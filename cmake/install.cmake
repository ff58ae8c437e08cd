# Install rules of the libraries, the headers, the CMake package and the .pc files (the
# layout and the components: cmake/install_layout.cmake); then the Debian packages,
# made by CPack from those components (cmake/debian.cmake).
include(CMakePackageConfigHelpers)

set(songvane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/songvane)

# The public headers compile as C++17 and later; a consumer of the package gets at least
# that with the target.
target_compile_features(songvane INTERFACE cxx_std_17)

set_target_properties(songvane PROPERTIES INSTALL_RPATH "${SONGVANE_LIBRARY_INSTALL_RPATH}")
install(TARGETS songvane EXPORT songvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
# Loaded by its SONAME file at run time, never linked: no development link.
install(TARGETS songvane-engine
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_SKIP)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/songvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT dev FILES_MATCHING PATTERN "*.h" PATTERN qt EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/include/songvane/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/songvane COMPONENT dev)

# The manual pages (compressed as Debian wants them: gzip -9n, no name, no time stamp)
# and the shell completions go with their programs' packages.
set(songvane_man_pages songvane songvane-automation songvane-idl)
if(TARGET songvane-qt-app)
  list(APPEND songvane_man_pages songvane-qt)
endif()
set(songvane_man_outputs "")
foreach(page ${songvane_man_pages})
  set(output ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/man/${page}.1 > ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.1 VERBATIM)
  list(APPEND songvane_man_outputs ${output})
  set(component cli)
  if(page STREQUAL "songvane-qt")
    set(component qt_app)
  endif()
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
add_custom_target(songvane_man_pages ALL DEPENDS ${songvane_man_outputs})
install(FILES ${PROJECT_SOURCE_DIR}/apps/songvane/completion/songvane.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME songvane COMPONENT cli)
install(FILES ${PROJECT_SOURCE_DIR}/apps/songvane/completion/_songvane
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT cli)

install(EXPORT songvaneTargets NAMESPACE songvane:: DESTINATION ${songvane_cmake_dir}
  COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/songvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/songvaneConfig.cmake INSTALL_DESTINATION ${songvane_cmake_dir})
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/songvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/songvaneConfig.cmake
  ${PROJECT_BINARY_DIR}/package/songvaneConfigVersion.cmake DESTINATION ${songvane_cmake_dir}
  COMPONENT dev)

# The .pc files find the prefix from where they lie, so a moved prefix keeps working.
file(RELATIVE_PATH songvane_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" songvane_pc_to_prefix "${songvane_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/songvane.pc.in ${PROJECT_BINARY_DIR}/package/songvane.pc
  @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/songvane.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

if(TARGET songvane-qt)
  # find_package(songvane COMPONENTS qt) gives songvane::qt.
  set_target_properties(songvane-qt PROPERTIES EXPORT_NAME qt
    INSTALL_RPATH "${SONGVANE_LIBRARY_INSTALL_RPATH}")
  install(TARGETS songvane-qt EXPORT songvaneQtTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qt_runtime NAMELINK_COMPONENT qt_dev)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/songvane/qt
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/songvane COMPONENT qt_dev
    FILES_MATCHING PATTERN "*.h")
  install(EXPORT songvaneQtTargets NAMESPACE songvane:: DESTINATION ${songvane_cmake_dir}
    COMPONENT qt_dev)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/songvane-qt.pc.in
    ${PROJECT_BINARY_DIR}/package/songvane-qt.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/songvane-qt.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT qt_dev)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
