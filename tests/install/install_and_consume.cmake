# Installs the build into a fresh prefix, checks what is there, builds the consumer
# against it with find_package(songvane) and with pkg-config, and runs both with no
# variable telling them where the libraries are.
# cmake -DBUILD=... -DWORK=... -DCONSUMER=... -DWRITER=... -DGENERATOR=... -DWITH_QT=0|1
#       -P install_and_consume.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${command} failed (${rc}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

set(expected
  bin/songvane
  bin/songvane-automation
  bin/songvane-idl
  lib/libsongvane.so
  lib/libsongvane-engine.so
  include/songvane/player.h
  include/songvane/headless_site.h
  include/songvane/standard_companions.h
  lib/cmake/songvane/songvaneConfig.cmake
  lib/cmake/songvane/songvaneConfigVersion.cmake
  lib/cmake/songvane/songvaneTargets.cmake
  lib/pkgconfig/songvane.pc
  share/man/man1/songvane.1
  share/man/man1/songvane-automation.1
  share/man/man1/songvane-idl.1
  share/bash-completion/completions/songvane
  share/zsh/vendor-completions/_songvane)
if(WITH_QT)
  list(APPEND expected bin/songvane-qt lib/libsongvane-qt.so share/applications/songvane-qt.desktop
       share/man/man1/songvane-qt.1)
endif()
foreach(file ${expected})
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Nothing internal: the headers a host sees are the public ones alone.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
foreach(header ${headers})
  if(NOT header MATCHES "^songvane/[a-z_]+\\.h$")
    message(FATAL_ERROR "unexpected header installed: ${header}")
  endif()
endforeach()

# The installed program runs from the prefix.
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/bin/songvane --version)

set(song ${WORK}/two.xm)
run(${WRITER} ${song} 2 16)
run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=RelWithDebInfo)
run(${CMAKE_COMMAND} --build ${WORK}/consumer)

file(REAL_PATH ${prefix}/lib real_lib)
foreach(program consumer_cmake consumer_pkgconfig)
  run(${CMAKE_COMMAND} -E env --unset=SONGVANE_ENGINE --unset=LD_LIBRARY_PATH
      XDG_CONFIG_HOME=${WORK}/config ${WORK}/consumer/${program} ${song})
  message(STATUS "${program}:\n${out}")
  foreach(library libsongvane.so libsongvane-engine.so)
    string(FIND "${out}" "loaded ${real_lib}/${library}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program} did not load ${library} from the prefix")
    endif()
  endforeach()
  string(FIND "${out}" "loaded ${BUILD}/lib/" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${program} loaded a library from the build tree")
  endif()
endforeach()
