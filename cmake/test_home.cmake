# Every test runs with a private home: HOME and the XDG folders point into the build
# folder (test-home/GROUP/...), so that no test reads or writes the user's settings,
# trash, state or caches. Call songvane_private_home() at the end of every
# CMakeLists.txt that adds tests (it covers each add_test of that folder), and
# songvane_private_home_discovered(TARGET) after each gtest_discover_tests(TARGET).
# A test's own ENVIRONMENT entries come after these and win.

function(songvane_test_home_environment out group)
  set(root ${PROJECT_BINARY_DIR}/test-home/${group})
  set(env "")
  foreach(pair HOME=home XDG_CONFIG_HOME=config XDG_DATA_HOME=data XDG_STATE_HOME=state
               XDG_CACHE_HOME=cache)
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 variable)
    list(GET parts 1 folder)
    file(MAKE_DIRECTORY ${root}/${folder})
    list(APPEND env "${variable}=${root}/${folder}")
  endforeach()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

# The tests add_test made in the calling folder, each in a group of its own name.
function(songvane_private_home)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    songvane_test_home_environment(env ${test})
    get_test_property(${test} ENVIRONMENT own)
    if(own)
      list(APPEND env ${own})
    endif()
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}")
  endforeach()
endfunction()

# The tests gtest_discover_tests finds in `target` (known only at ctest time), all in
# the group `target`.
function(songvane_private_home_discovered target)
  songvane_test_home_environment(env ${target})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_private_home.cmake)
  file(WRITE ${script}
       "if(DEFINED ${target}_TESTS)\n"
       "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
