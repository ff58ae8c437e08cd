# Runs the C example on a generated song of two positions of 8 rows and checks what it
# prints: both positions, rows, the end, and nothing on stderr.
# cmake -DPROGRAM=... -DWRITER=... -DWORK=... -P plays_to_the_end.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/config)
set(song ${WORK}/two.xm)
execute_process(COMMAND ${WRITER} ${song} 2 8 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the song could not be written")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=SONGVANE_ENGINE XDG_CONFIG_HOME=${WORK}/config
          ${PROGRAM} ${song}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "stdout:\n${out}stderr:\n${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the example exited with ${rc}")
endif()
# The poll reads the row every 100 ms, so at 60 ms a row not every row is seen.
foreach(expected "position 1\n  pattern 1\n" "    row " "position 2\n  pattern 2\n"
                 "the song has ended after ")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the example did not print '${expected}'")
  endif()
endforeach()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "the example wrote to stderr")
endif()
