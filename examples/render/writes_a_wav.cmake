# Runs the example on a generated song and checks the WAV it writes: as many frames as
# it says, one pass of the song (2.88 s) and the short fade after it, at 44.1 kHz.
# cmake -DPROGRAM=... -DWRITER=... -DWORK=... -P writes_a_wav.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(song ${WORK}/three.xm)
execute_process(COMMAND ${WRITER} ${song} 3 16 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the song could not be written")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=SONGVANE_ENGINE ${PROGRAM} ${song} ${WORK}/out.wav
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "stdout:\n${out}stderr:\n${err}")
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "the example failed (${rc})")
endif()
if(NOT out MATCHES "subsong 1 of 1, 2880 ms\nrendered ([0-9]+) frames\n$")
  message(FATAL_ERROR "the example did not print the song and the frames")
endif()
set(frames ${CMAKE_MATCH_1})
# One pass and libopenmpt's 0.1 s fade at 44.1 kHz.
if(frames LESS 131000 OR frames GREATER 131500)
  message(FATAL_ERROR "${frames} frames is not one pass of the song")
endif()
file(SIZE ${WORK}/out.wav size)
math(EXPR expected "44 + ${frames} * 4")
if(NOT size EQUAL expected)
  message(FATAL_ERROR "the WAV holds ${size} bytes, not ${expected}")
endif()

execute_process(COMMAND ${PROGRAM} ${WORK}/out.wav ${WORK}/again.wav
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "Unable to load module")
  message(FATAL_ERROR "a file that is no module must fail with the load message: ${err}")
endif()
