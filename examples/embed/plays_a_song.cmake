# Runs the example on a generated song of three positions and checks what it prints:
# every position in order (counted from 1), then the song starting over, and nothing on stderr.
# cmake -DPROGRAM=... -DWRITER=... -DWORK=... -P plays_a_song.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/config)
set(song ${WORK}/three.xm)
# Three positions of 16 rows at speed 3: about a second each, ten polls per position.
execute_process(COMMAND ${WRITER} ${song} 3 16 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the song could not be written")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=SONGVANE_ENGINE XDG_CONFIG_HOME=${WORK}/config
          ${PROGRAM} ${song} 60
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "stdout:\n${out}stderr:\n${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the example exited with ${rc}")
endif()
if(NOT out MATCHES "^position 1\nposition 2\nposition 3\n(position 1\n)?the song starts over\n")
  message(FATAL_ERROR "the example did not print the positions, then the restart")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "the example wrote to stderr")
endif()
