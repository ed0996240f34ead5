# refhost.exe as a shell sees it: --help prints the usage to standard output
# and succeeds; an unknown option prints the reason and the usage to standard
# error and fails with 2. Run with -DREFHOST=<refhost.exe> and -DLAUNCHER=<the
# test launcher and its build folder, a list>.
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
