# What the shared libraries export. With SONGVANE_HIDE_INTERNALS (the default when the
# tests are not built, so in every installable build: scripts/package, a plain
# `cmake -DSONGVANE_BUILD_TESTS=OFF`) the core library and the Qt front are compiled with
# -fvisibility=hidden and -fvisibility-inlines-hidden: only what include/songvane/
# declares with SONGVANE_API is exported (the programs and the Qt front use the public
# headers alone), and a version script keeps the C++ library's template instances
# local too. The test build exports the internals the unit tests reach.
# scripts/check_exports compares what is exported with the checked list in
# tests/install/exported_symbols/ and refuses any name in an internal namespace. The engine library exports its entry points only,
# in every build, and no library may leave a symbol undefined.
if(SONGVANE_BUILD_TESTS)
  set(songvane_hide_default OFF)
else()
  set(songvane_hide_default ON)
endif()
option(SONGVANE_HIDE_INTERNALS "Export only the public API from the shared libraries"
       ${songvane_hide_default})

function(songvane_version_script target map)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/${map})
endfunction()

set(songvane_shared_libraries songvane songvane-engine)
if(TARGET songvane-qt)
  list(APPEND songvane_shared_libraries songvane-qt)
endif()
# A sanitizer's run-time library is the program's: the libraries leave its symbols open.
if(NOT SONGVANE_SANITIZE)
  foreach(library ${songvane_shared_libraries})
    target_link_options(${library} PRIVATE -Wl,--no-undefined)
  endforeach()
endif()
songvane_version_script(songvane-engine libsongvane-engine.map)

if(SONGVANE_HIDE_INTERNALS)
  get_property(songvane_hidden GLOBAL PROPERTY SONGVANE_LAYER_TARGETS)
  list(APPEND songvane_hidden songvane)
  if(TARGET songvane-qt)
    list(APPEND songvane_hidden songvane-qt)
    songvane_version_script(songvane-qt libsongvane-qt.map)
  endif()
  if(TARGET songvane-designer)
    list(APPEND songvane_hidden songvane-designer)
  endif()
  set_target_properties(${songvane_hidden} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  foreach(target ${songvane_hidden})
    target_compile_definitions(${target} PRIVATE SONGVANE_HIDE_INTERNALS)
  endforeach()
  songvane_version_script(songvane libsongvane.map)
endif()
