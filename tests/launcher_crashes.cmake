# A test program that ends badly, run through the test launcher once, as
# CTest runs a case: it ends within the bound below (no dialog waits for a
# user), with its exit code, started once (nothing is run again until it
# passes), its output showing OUTPUT, and a death of Wine by a signal that
# follows a report of passed cases said on standard error and logged for
# scripts/test.sh.
# Run with -DLAUNCHER=<the test launcher and its build folder, a list>,
# -DPROBE=<crash_probe.exe>, -DWAY=<how it ends, and its further arguments,
# a list>, -DCODE=<the exit code>,
# -DOUTPUT=<a regular expression that the output matches, or nothing>,
# -DSIGNAL=<the signal said and logged, or nothing> and -DWORK=<a folder to
# use>.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(log "${WORK}/deaths-after-passing.txt")
# Far beyond the few seconds of a Wine start and a backtrace, far below
# CTest's timeout of this test: a run that needs it waits for something.
set(bound 60)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "VIS_DEATHS_LOG=${log}" ${LAUNCHER} "${PROBE}" ${WAY}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT ${bound})
set(report "exit ${code}\nstdout:\n${out}\nstderr:\n${err}")
if(NOT code MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${WAY}: the run did not end within ${bound} s (${code})\n${report}")
endif()
# Wine on a busy machine now and then loses a crash's exit code and says 0;
# the launcher then fails the run with 1 and says why.
set(lost "Wine said exit code 0, but the debugger reported an unhandled exception; the case fails")
if(NOT code EQUAL CODE AND NOT (code EQUAL 1 AND OUTPUT MATCHES "^Unhandled exception" AND
                                err MATCHES "${lost}"))
  message(FATAL_ERROR "${WAY}: exit ${code}, not ${CODE}\n${report}")
endif()
string(REGEX MATCHALL "crash_probe: started" starts "${out}")
list(LENGTH starts starts)
if(NOT starts EQUAL 1)
  message(FATAL_ERROR "${WAY}: the program was started ${starts} times, not once\n${report}")
endif()
if(NOT "${out}${err}" MATCHES "${OUTPUT}")
  message(FATAL_ERROR "${WAY}: the output does not show '${OUTPUT}'\n${report}")
endif()

set(said "GoogleTest's report says that its cases passed, then its Wine process died by signal")
if(EXISTS "${log}")
  file(READ "${log}" logged)
else()
  set(logged "")
endif()
if(SIGNAL)
  if(NOT err MATCHES "${said} ${SIGNAL} ")
    message(FATAL_ERROR "${WAY}: standard error does not say that Wine died by signal ${SIGNAL} "
                        "after the cases passed\n${report}")
  endif()
  get_filename_component(program "${PROBE}" NAME_WE)
  if(NOT logged STREQUAL "${program}\n")
    message(FATAL_ERROR "${WAY}: the log of such cases holds '${logged}', not ${program}\n${report}")
  endif()
elseif("${out}${err}" MATCHES "by signal" OR NOT logged STREQUAL "")
  message(FATAL_ERROR "${WAY}: the run is said or logged to have died by a signal\n"
                      "log: '${logged}'\n${report}")
endif()
file(REMOVE_RECURSE "${WORK}")
