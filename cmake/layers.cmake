# The layers as build targets. cmake/layers.txt names each layer, its folder and the
# layers it may include; every src/ layer of the core library becomes an object library
# songvane_<layer>, linked to the layers it names, and all of them make up the one
# shared library songvane. Header-only layers (the public headers, the engine's entry
# points) are interface libraries. The include check (scripts/check_layers) holds every
# include to the same table; it runs at build time and as the test layers_include_check.

set(SONGVANE_LAYER_TABLE ${PROJECT_SOURCE_DIR}/cmake/layers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SONGVANE_LAYER_TABLE})
file(STRINGS ${SONGVANE_LAYER_TABLE} layer_lines REGEX "^[a-z]")
foreach(line ${layer_lines})
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields layer folder)
  list(REMOVE_ITEM fields "-")
  set(SONGVANE_LAYER_FOLDER_${layer} ${folder})
  set(SONGVANE_LAYER_DEPS_${layer} ${fields})
endforeach()

add_library(songvane_public INTERFACE)
# The generated songvane/version.h is in the build folder's include/.
target_include_directories(songvane_public INTERFACE ${PROJECT_SOURCE_DIR}/include
                                                     ${PROJECT_BINARY_DIR}/include)
add_library(songvane_engine_abi INTERFACE)
target_include_directories(songvane_engine_abi INTERFACE ${PROJECT_SOURCE_DIR}/src)

# The layer of the calling folder (named as in the table): its .cpp files, linked to
# the layers it may include, then into the core library. Further arguments are
# libraries it links itself (e.g. PkgConfig::INIH).
function(songvane_layer layer)
  if(NOT DEFINED SONGVANE_LAYER_FOLDER_${layer})
    message(FATAL_ERROR "songvane_layer(${layer}): no such layer in ${SONGVANE_LAYER_TABLE}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target songvane_${layer})
  add_library(${target} OBJECT ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${target} PRIVATE SONGVANE_VERSION="${PROJECT_VERSION}")
  songvane_optimize_for_size(${target})
  foreach(dep ${SONGVANE_LAYER_DEPS_${layer}})
    if(NOT TARGET songvane_${dep})
      message(FATAL_ERROR "layer ${layer} links ${dep}, which is not defined before it")
    endif()
    target_link_libraries(${target} PUBLIC songvane_${dep})
  endforeach()
  target_link_libraries(${target} PUBLIC ${ARGN})
  target_link_libraries(songvane PRIVATE ${target})
  # For settings that reach every object of the core library (the fuzzer's coverage).
  set_property(GLOBAL APPEND PROPERTY SONGVANE_LAYER_TARGETS ${target})
endfunction()

# The check at build time: the core library is not built while an include runs
# against the table.
file(GLOB_RECURSE layer_checked_files CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp
  ${PROJECT_SOURCE_DIR}/apps/*.h ${PROJECT_SOURCE_DIR}/apps/*.cpp
  ${PROJECT_SOURCE_DIR}/include/*.h)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/layers.checked
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check_layers ${PROJECT_SOURCE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/layers.checked
  DEPENDS ${layer_checked_files} ${SONGVANE_LAYER_TABLE} ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/scripts/check_layers
  COMMENT "Checking that every include runs along the layers"
  VERBATIM)
add_custom_target(songvane_layers_check DEPENDS ${PROJECT_BINARY_DIR}/layers.checked)
