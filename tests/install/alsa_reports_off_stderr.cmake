# Plays a generated song with SDL held to its ALSA backend and an ALSA configuration
# without a default device, so that libasound fails to open one on any machine, and
# checks that none of its "ALSA lib ..." reports reach stderr (the player still says
# that it plays on silent output).
# cmake -DPLAYER=... -DWRITER=... -DWORK=... -P alsa_reports_off_stderr.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/config)
file(WRITE ${WORK}/empty-alsa.conf "")
set(song ${WORK}/one.xm)
execute_process(COMMAND ${WRITER} ${song} 1 16 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the song could not be written")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=${WORK}/empty-alsa.conf
          XDG_CONFIG_HOME=${WORK}/config ${PLAYER} play ${song} --duration 1
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "stderr:\n${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "songvane play exited with ${rc}")
endif()
if(err MATCHES "ALSA lib")
  message(FATAL_ERROR "libasound's reports reached stderr")
endif()
