# Runs the example for two seconds on a generated song (notes on channel 0 only) and
# checks what it prints: the song's figures, then lines whose time runs on, with the
# master and channel 0 sounding and channel 1 silent.
# cmake -DPROGRAM=... -DWRITER=... -DWORK=... -P shows_time_and_levels.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/config)
set(song ${WORK}/long.xm)
execute_process(COMMAND ${WRITER} ${song} 8 16 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the song could not be written")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=SONGVANE_ENGINE XDG_CONFIG_HOME=${WORK}/config
          ${PROGRAM} ${song} 2
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "stdout:\n${out}stderr:\n${err}")
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "the example failed (${rc})")
endif()
if(NOT out MATCHES "^short song: 4 channels, 7680 ms\n")
  message(FATAL_ERROR "the example did not print the song's figures")
endif()
string(REGEX MATCHALL "0:0[0-9]\\.[0-9][0-9][0-9]  L 0\\.[0-9][0-9] R [01]\\.[0-9][0-9] \\| [01]\\.[0-9][0-9] 0\\.00 0\\.00 0\\.00\n" lines "${out}")
list(LENGTH lines count)
if(count LESS 8)
  message(FATAL_ERROR "expected eight lines of time and levels, found ${count}")
endif()
if(NOT out MATCHES "L 0\\.[1-9]")
  message(FATAL_ERROR "the master never sounded")
endif()
if(NOT out MATCHES "0:01\\.")
  message(FATAL_ERROR "the time did not run on")
endif()
