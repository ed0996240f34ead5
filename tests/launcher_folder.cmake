# The test launcher with a build folder whose name holds a space, a quote and
# a letter outside ASCII, started in a locale that is not UTF-8: the folder's
# Wine prefix is made there, the program runs as in any folder, and its run
# folder goes once the run has ended. Run with -DLAUNCHER=<the test launcher and
# its build folder, a list>, -DREFHOST=<refhost.exe> and -DWORK=<a folder to
# use>.
list(GET LAUNCHER 0 launcher)
set(folder "${WORK}/Peter's Müsik build")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${folder}")
# The prefix's boot takes some seconds, a run of the program a few more.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LANG=C LC_ALL=C "${launcher}" "${folder}" "${REFHOST}" --help
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT 100)
if(NOT code EQUAL 0 OR NOT out MATCHES "^usage: refhost ")
  message(FATAL_ERROR "refhost --help from '${folder}': exit ${code}\nstdout:\n${out}\nstderr:\n${err}")
endif()
# The launcher ends the run's wineserver and removes the run's folder once it
# has exited: give that the seconds it can take on a busy machine.
foreach(wait RANGE 150)
  file(GLOB left "${folder}/tests/runs/*")
  if(NOT left)
    break()
  endif()
  execute_process(COMMAND sleep 0.2)
endforeach()
if(left)
  message(FATAL_ERROR "the run left its folder behind: ${left}\nstderr:\n${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
