# The input script must be a regular file: a FIFO nobody writes to, a
# folder and a device are each refused at once (exit 2, the script's
# refusal on stderr) instead of holding the start up, passing for an empty
# script or being read until memory runs out.
# Arguments: EXE (the executable), WORK (a scratch folder).

cmake_policy(VERSION 3.25)
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{DBUS_SESSION_BUS_ADDRESS})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/folder)
set(ENV{HOME} ${WORK}/home)
find_program(MKFIFO mkfifo REQUIRED)
execute_process(COMMAND ${MKFIFO} ${WORK}/fifo RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "mkfifo failed")
endif()
foreach(script ${WORK}/fifo ${WORK}/folder /dev/zero)
  set(ENV{NUMBROOK_SCRIPT} ${script})
  execute_process(COMMAND ${EXE} WORKING_DIRECTORY ${WORK} TIMEOUT 20
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "2")
    message(FATAL_ERROR "${script}: exit status ${status}, expected 2\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  string(FIND "${err}" "Numbrook cannot use the input script \"${script}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${script}: stderr should refuse the script\nstderr:\n${err}")
  endif()
endforeach()
