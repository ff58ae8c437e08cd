# Installs the build into a fresh prefix (or takes a prefix already filled, e.g. from the
# extracted Debian packages), checks what is there, builds the consumers against it
# (tests/install/consumer: C++17 and C++20 hosts, a C99 host of the C API under ASan,
# each header on its own, and with Qt a uic form with the player widget) and runs them with no variable telling them where
# the libraries are.
# cmake -DWORK=... -DCONSUMER=... -DWRITER=... -DGENERATOR=... -DLIBDIR=lib/<multiarch>
#       -DWITH_QT=0|1 (-DBUILD=<build folder> | -DPREFIX=<filled prefix>)
#       [-DEXPECT_RUNPATH=0] [-DEACH_HEADER=OFF] -P install_and_consume.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${command} failed (${rc}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(DEFINED BUILD)
  set(prefix ${WORK}/prefix)
  run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
else()
  set(prefix ${PREFIX})
endif()
if(NOT DEFINED EACH_HEADER)
  set(EACH_HEADER ON)
endif()
if(NOT DEFINED EXPECT_RUNPATH)
  set(EXPECT_RUNPATH 1)
endif()
set(plugin ${prefix}/${LIBDIR}/qt6/plugins/designer/libsongvane-designer.so)

set(expected
  bin/songvane
  bin/songvane-automation
  bin/songvane-idl
  ${LIBDIR}/libsongvane.so
  ${LIBDIR}/libsongvane.so.0
  ${LIBDIR}/libsongvane-engine.so.0
  include/songvane/player.h
  include/songvane/songvane.h
  include/songvane/version.h
  ${LIBDIR}/cmake/songvane/songvaneConfig.cmake
  ${LIBDIR}/cmake/songvane/songvaneConfigVersion.cmake
  ${LIBDIR}/cmake/songvane/songvaneTargets.cmake
  ${LIBDIR}/pkgconfig/songvane.pc
  share/man/man1/songvane.1.gz
  share/man/man1/songvane-automation.1.gz
  share/man/man1/songvane-idl.1.gz
  share/bash-completion/completions/songvane
  share/zsh/vendor-completions/_songvane)
if(WITH_QT)
  list(APPEND expected
    bin/songvane-qt
    ${LIBDIR}/libsongvane-qt.so
    ${LIBDIR}/libsongvane-qt.so.0
    include/songvane/qt/player_widget.h
    ${LIBDIR}/cmake/songvane/songvaneQtTargets.cmake
    ${LIBDIR}/pkgconfig/songvane-qt.pc
    share/applications/songvane-qt.desktop
    share/man/man1/songvane-qt.1.gz)
endif()
foreach(file ${expected})
  # The Debian packages hold the manual pages compressed.
  if(NOT EXISTS ${prefix}/${file} AND NOT (file MATCHES "^share/man/" AND EXISTS ${prefix}/${file}.gz))
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
if(WITH_QT AND NOT EXISTS ${plugin})
  message(FATAL_ERROR "not installed: ${plugin}")
endif()
# Nothing internal: the headers a host sees are the public ones alone.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
foreach(header ${headers})
  if(NOT header MATCHES "^songvane/(qt/)?[a-z_]+\\.h$")
    message(FATAL_ERROR "unexpected header installed: ${header}")
  endif()
endforeach()

# The installed program runs from the prefix (a prefix without RUNPATHs, as the Debian
# packages are built, needs the linker told where its libraries are).
if(EXPECT_RUNPATH)
  set(program_env --unset=LD_LIBRARY_PATH)
else()
  set(program_env LD_LIBRARY_PATH=${prefix}/${LIBDIR})
endif()
run(${CMAKE_COMMAND} -E env ${program_env} ${prefix}/bin/songvane --version)

set(song ${WORK}/two.xm)
run(${WRITER} ${song} 2 16)
run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWITH_QT=${WITH_QT}
    -DEACH_HEADER=${EACH_HEADER})
run(${CMAKE_COMMAND} --build ${WORK}/consumer)

# The Qt player widget plays on the silent output: its Helper reads this settings file.
file(WRITE ${WORK}/config/songvane/songvane.conf "OutputMode=1\n")

file(REAL_PATH ${prefix}/${LIBDIR} real_lib)
set(programs consumer_cmake consumer_pkgconfig consumer_c)
if(WITH_QT)
  list(APPEND programs consumer_qt_cmake consumer_qt_pkgconfig)
endif()
foreach(program ${programs})
  set(arguments ${song})
  set(libraries libsongvane.so libsongvane-engine.so)
  if(program MATCHES "_qt_")
    list(APPEND arguments ${plugin})
    list(APPEND libraries libsongvane-qt.so)
  endif()
  run(${CMAKE_COMMAND} -E env --unset=SONGVANE_ENGINE ${program_env} ASAN_OPTIONS=detect_leaks=1 --unset=QT_PLUGIN_PATH QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=${WORK}/config
      XDG_DATA_HOME=${WORK}/data ${WORK}/consumer/${program} ${arguments})
  message(STATUS "${program}:\n${out}")
  foreach(library ${libraries})
    # The real file behind the SONAME link: libsongvane.so.0.1.0.
    string(FIND "${out}" "loaded ${real_lib}/${library}.0." at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program} did not load ${library} from the prefix")
    endif()
  endforeach()
  if(program MATCHES "_qt_")
    string(FIND "${out}" "plugin org.qt-project.Qt.QDesignerCustomWidgetInterface" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program} did not load the Designer plugin")
    endif()
  endif()
  if(DEFINED BUILD)
    string(FIND "${out}" "loaded ${BUILD}/lib/" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${program} loaded a library from the build tree")
    endif()
  endif()
endforeach()

# The Designer plugin finds the Qt front from where it is installed, on its own (in
# Designer nothing else has loaded libsongvane-qt.so.0 before it).
if(WITH_QT AND EXPECT_RUNPATH)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ldd ${plugin})
  string(REGEX MATCH "libsongvane-qt\\.so\\.0 => ([^ ]+)" found "${out}")
  if(NOT found OR NOT CMAKE_MATCH_1 MATCHES "^${real_lib}/")
    message(FATAL_ERROR "the installed Designer plugin does not find libsongvane-qt.so.0 "
                        "in the prefix:\n${out}")
  endif()
endif()
