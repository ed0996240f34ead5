# refhost.exe as a shell sees it: --help prints the usage to standard output
# and succeeds; an unknown option prints the reason and the usage to standard
# error and fails with 2; a run of a built DLL in a player folder of its own
# saves its capture into a folder whose name holds a space and a letter
# outside ASCII, and closes the player inside the About box. Run with
# -DREFHOST=<refhost.exe>, -DLAUNCHER=<the test launcher and its build
# folder, a list>, -DDLL=<a built vis_qz.dll> and -DWORK=<a folder to use>.
execute_process(COMMAND ${LAUNCHER} "${REFHOST}" --help
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT out MATCHES "^usage: refhost <plugin.dll> \\[options\\]\r?\n  --help"
   OR NOT err STREQUAL "")
  message(FATAL_ERROR "--help: exit ${code}\nstdout:\n${out}\nstderr:\n${err}")
endif()
execute_process(COMMAND ${LAUNCHER} "${REFHOST}" --bogus a.dll
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 2 OR NOT err MATCHES "^refhost: unknown option or missing value: --bogus\r?\nusage: refhost"
   OR NOT out STREQUAL "")
  message(FATAL_ERROR "--bogus: exit ${code}\nstdout:\n${out}\nstderr:\n${err}")
endif()

file(REMOVE_RECURSE "${WORK}")
set(shots "${WORK}/shots ü")
file(MAKE_DIRECTORY "${WORK}/player")
execute_process(COMMAND ${LAUNCHER} "${REFHOST}" "Z:${DLL}" --player-folder "Z:${WORK}/player"
                        --module 0 --frames 5 --capture 5 --out "Z:${shots}" --close-in 1
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT out MATCHES "closed the player inside the loop: .*the loop ended by itself"
   OR NOT EXISTS "${shots}/analyzer_frame005.png")
  message(FATAL_ERROR "a run closed inside the About box: exit ${code}\nstdout:\n${out}\n"
                      "stderr:\n${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
